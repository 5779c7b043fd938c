// PIN facet of the Gost family. The applet reports both PINs in its status record and
// takes a PIN in plain; its change command carries the current PIN beside the new one, so
// the PIN that a login presented waits in key slot 0 of the packing facet for the change
// that follows it, and no longer.
#pragma once

#include "apppin/pin_counting.h"

namespace libapdu {

class CPinGost : public CPinCounting {
public:
    explicit CPinGost(IApplet* applet);

    // Chooses the PIN named by the path's last identifier and reads its state.
    void select(const path& p) override;
    void login(const bytes& pin) override;
    // Presents the PIN of the last login with the new one; that PIN is forgotten whatever
    // the card answers, so a second change needs a new login.
    void change(const bytes& newPin) override;
    void logout() override;
    // 8-bit text in the locale's multibyte encoding.
    u8 encoding() override { return 2; }

protected:
    void NamesInitProc() override;

private:
    // The card's reference of the selected PIN; the user PIN's until a select.
    u16 m_ref = 0x0001;
};

}  // namespace libapdu
