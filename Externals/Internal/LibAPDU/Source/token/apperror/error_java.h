// Status words of the Java and JavaManager applets.
#pragma once

#include "libapdu.internal.h"

namespace libapdu {

class CErrorJava : public IAppError {
public:
    CErrorJava() {}
    ~CErrorJava() override {}
    void raiseSW(u16 sw) override;
};

}  // namespace libapdu
