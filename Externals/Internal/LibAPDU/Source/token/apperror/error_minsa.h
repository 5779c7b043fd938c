// Status words of the Minsa applet; it speaks the Java applet's dialect.
#pragma once

#include "libapdu.internal.h"

namespace libapdu {

class CErrorMinsa : public IAppError {
public:
    CErrorMinsa() {}
    ~CErrorMinsa() override {}
    void raiseSW(u16 sw) override;
};

}  // namespace libapdu
