// PIN facet of the DataStore applet: up to three PINs, whose state the applet reports in its
// status record, presented in plain with its own instruction.
#pragma once

#include "apppin/pin_common.h"

namespace libapdu {

class CPinDataStore : public CPinCommon, public ICardMemory {
public:
    explicit CPinDataStore(IApplet* applet);

    // Chooses the PIN named by the path's last element (1 user, 2 administrator, 3 global)
    // and reads its state; any other PIN is refused (0x6B00) after the status exchange.
    void select(const path& p) override;
    void login(const bytes& pin) override;
    // Changes the selected PIN; the caller has logged in with the old one just before.
    void change(const bytes& newPin) override;
    void logout() override;
    // The state of the selected PIN, read again first when the card was forgotten.
    CPinInfo info() override;
    // The selected PIN's state goes (another party may have presented or changed a PIN since)
    // and is read again when next needed; the choice of PIN stays. Sends nothing.
    void forgetCard() override { m_stateRead = false; }
    // PIN text travels in the locale's multibyte encoding.
    u8 encoding() override { return 2; }

protected:
    void NamesInitProc() override;

private:
    // 80 10 p1 00 with the selected reference, the PIN's length, the PIN and the trailer;
    // refused (0x6B00) before anything is built when the PIN is longer than the selected PIN
    // allows or than the command can carry.
    bytes pinCommand(u8 p1, const bytes& pin, const bytes& trailer = {});
    // Reads the state of PIN `number` (1 to 3) from the status record into `m_info`; any
    // other PIN is refused (0x6B00) after the status exchange.
    void readState(u16 number);

    // No PIN selected yet.
    static constexpr u16 NO_REFERENCE = 0xFFFF;

    u16 m_ref = NO_REFERENCE;
    CPinInfo m_info;
    // False once the card was forgotten, until the state is read again.
    bool m_stateRead = true;
};

}  // namespace libapdu
