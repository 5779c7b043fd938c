// Status words of the Vuvizoduv applet.
#pragma once

#include "libapdu.internal.h"

namespace libapdu {

class CErrorVuvizoduv : public IAppError {
public:
    CErrorVuvizoduv() {}
    ~CErrorVuvizoduv() override {}
    void raiseSW(u16 sw) override;
};

}  // namespace libapdu
