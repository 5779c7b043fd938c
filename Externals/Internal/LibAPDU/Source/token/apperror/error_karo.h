// Status words of the Karo token: the Velt dialect, sent low byte first.
#pragma once

#include "libapdu.internal.h"

namespace libapdu {

class CErrorKaro : public IAppError {
public:
    CErrorKaro() {}
    ~CErrorKaro() override {}
    // SW2 SW1 at the end of the answer.
    u16 extractSW(const bytes& answer) override;
    void raiseSW(u16 sw) override;
};

}  // namespace libapdu
