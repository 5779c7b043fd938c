// PIN facet of the Gost2 family: one user PIN, reference 02 whatever path is selected,
// whose state the applet's status record carries. A change needs the PIN verified.
#pragma once

#include "apppin/pin_counting.h"

namespace libapdu {

class CPinGost2 : public CPinCounting {
public:
    explicit CPinGost2(IApplet* applet);

    // Reads the PIN's state; the path is not looked at.
    void select(const path& p) override;
    void login(const bytes& pin) override;
    void change(const bytes& newPin) override;
    void logout() override;
    // 8-bit text in the locale's multibyte encoding.
    u8 encoding() override { return 2; }

protected:
    void NamesInitProc() override;
};

}  // namespace libapdu
