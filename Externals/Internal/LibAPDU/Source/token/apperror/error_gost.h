// Status words of the Gost applet, which reports its own reason byte under SW1 6D or 6E.
#pragma once

#include "libapdu.internal.h"

namespace libapdu {

class CErrorGost : public IAppError {
public:
    CErrorGost() {}
    ~CErrorGost() override {}
    void raiseSW(u16 sw) override;
};

}  // namespace libapdu
