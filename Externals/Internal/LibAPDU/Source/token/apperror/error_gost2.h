// Status words of the Gost2 applet: a complete table of its own, without the common rules.
#pragma once

#include "libapdu.internal.h"

namespace libapdu {

class CErrorGost2 : public IAppError {
public:
    CErrorGost2() {}
    ~CErrorGost2() override {}
    void raiseSW(u16 sw) override;
};

}  // namespace libapdu
