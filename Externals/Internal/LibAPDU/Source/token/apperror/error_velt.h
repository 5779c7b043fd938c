// Status words of the Velt applet.
#pragma once

#include "libapdu.internal.h"

namespace libapdu {

class CErrorVelt : public IAppError {
public:
    CErrorVelt() {}
    ~CErrorVelt() override {}
    void raiseSW(u16 sw) override;
};

}  // namespace libapdu
