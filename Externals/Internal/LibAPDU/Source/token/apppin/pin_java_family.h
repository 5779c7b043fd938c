// PIN facet shared by the Java and Minsa applets. No PIN travels to the card: the host
// derives triple-DES keys from the PIN and the card's 20-byte salt (PKCS#12, SHA-1, 999
// iterations, diversifiers 0 to 4), answers the card's challenge with a MAC under one of
// them and leaves all five in the packing facet for the secure messaging that follows. A
// change sends the new PIN's key instead of the PIN. On a FIPS token a PIN reference r
// stands for the card's key references r to r+4, and a change rewrites them all under
// secure messaging, by way of a second user PIN.
//
// The two applets differ in their instruction bytes and in the administrator PIN, which
// only the Java applet keeps apart (in 3F00/6666, keyed by an MD5-based key); one template
// serves both over a table of those differences.
#pragma once

#include "apppin/pin_common.h"
#include "apppin/pin_salted_keys.h"

namespace libapdu {

struct JavaPinCommands {
    u8 statusIns;
    u8 challengeIns;
    u8 loginIns;
    u8 changeIns;
    u8 markerIns;
    // 0: the applet offers no unblocking.
    u8 unblockIns;
    // The administrator PIN lives in 3F00/6666 and is keyed from the PIN alone.
    bool separateAdmin;
};

extern const JavaPinCommands JAVA_PIN_COMMANDS;
extern const JavaPinCommands MINSA_PIN_COMMANDS;

template <const JavaPinCommands& Commands>
class CPinJavaFamily : public CPinCommon, public ICardMemory {
public:
    explicit CPinJavaFamily(IApplet* applet) : CPinCommon(applet) {}

    // Chooses the PIN the next operations act on and reads its state from the card (user
    // and, on Java, administrator PIN); an empty path names no PIN and raises 0x6B00.
    void select(const path& p) override;
    // Proves the PIN by challenge and response and fills the key slots.
    void login(const bytes& pin) override;
    // Sets a new PIN for the selected one; runs right after a login with the old PIN.
    void change(const bytes& newPin) override;
    void unblock(const bytes& newPin) override;
    // Ends the session: the session keys go first, then the applet is selected again, which
    // ends the card's login, and the master file; the card hears no PIN command.
    void logout() override;
    CPinInfo info() override { return m_info; }
    // The card's 8-byte challenge.
    bytes challengeGet() override;
    // PIN text is taken as UTF-8.
    u8 encoding() override;
    // {001A} on a FIPS token, empty otherwise.
    virtual const path& pathUser2();

    // Empties the key table and fills slots 0 to 4 with the keys of `secret` and the salt.
    void keyGen(const bytes& secret);
    // The first 20 bytes of the salt file.
    bytes saltGet();
    void volatile_update();
    // Sets the key of card reference `ref` under secure messaging.
    void FipsFinChange(u8 ref, const bytes& key);

    // The tries and verification read at the last select go; the selected PIN, the paths
    // (which follow the card's FIPS mode, no party's call changes it) and the session keys
    // stay.
    void forgetCard() override;

protected:
    void NamesInitProc() override;
    void clearNames() override;

private:
    bool isUser(const path& p) { return p == pathUser(); }
    bool isSeparateAdmin(const path& p) { return Commands.separateAdmin && p == pathAdmin(); }
    // Selects the directory of the selected PIN before a command that needs it.
    void selectPinDirectory(bool everyPath);
    // 80 INS 00 ref, then the value wrapped in tag 10.
    void sendWrapped(u8 ins, u8 ref, const bytes& value);
    void changeFips(const bytes& newPin);
    // Card references firstRef, firstRef + 1, ... get the keys in turn.
    void setKeysOf(u16 firstRef, const CSlotKeys& keys);

    path m_pathUser2;
    path m_path;
    path m_dir;
    u16 m_ref = 0;
    CPinInfo m_info;
};

extern template class CPinJavaFamily<JAVA_PIN_COMMANDS>;
extern template class CPinJavaFamily<MINSA_PIN_COMMANDS>;

}  // namespace libapdu
