// PIN facet of the Karo family. The token knows one PIN, the user PIN, and the facet keeps no
// PIN state: VERIFY, change and logout go out in class 00 with the PIN preceded by its length,
// and a change always ends with a logout. The card reports a wrong PIN with either of two
// status words of its own.
#pragma once

#include "apppin/pin_common.h"

namespace libapdu {

class CPinKaro : public CPinCommon {
public:
    explicit CPinKaro(IApplet* applet);

    // Only the user PIN can be chosen (0x6A82 for any other path); nothing is sent.
    void select(const path& p) override;
    void login(const bytes& pin) override;
    // Sends the change, then the logout, and only then judges the change's status word.
    void change(const bytes& newPin) override;
    void logout() override;
    // The card reports no PIN state: always {4, 16, unknown tries, unknown state}.
    CPinInfo info() override;
    // PIN text travels in the locale's multibyte encoding.
    u8 encoding() override { return 2; }

protected:
    void NamesInitProc() override;

private:
    // Sends INS with the PIN preceded by its length; the status word of the answer.
    u16 sendPin(u8 ins, const bytes& pin);
};

}  // namespace libapdu
