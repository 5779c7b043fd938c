// PIN facet of the Velt family. No PIN travels to the card: a login answers the card's
// challenge with a triple-DES MAC under a key derived from the PIN (EXTERNAL AUTHENTICATE),
// and a change or unblock sends the new PIN's key. Every login but the administrator's
// leaves three keys in the packing facet's slots: 0 the PIN's MD5-based key, 1 and 3 keys
// derived from the PIN and the card's salt, which the Velt secure messaging takes as its MAC
// and cipher keys.
//
// The card does not report tries; the host keeps them in the attempts file, whose first 20
// bytes are also the salt. It is the host's copy of what the card answered: the card alone
// accepts or refuses a login.
//
// A FIPS token carries other PIN references and another attempts file, logs in with the key
// of slot 1 and changes PINs only through the Velt4 facet.
#pragma once

#include "apppin/pin_common.h"

namespace libapdu {

class CPinVelt : public CPinCommon, public ICardMemory {
public:
    explicit CPinVelt(IApplet* applet);
    ~CPinVelt() override;

    // Chooses the PIN the next operations act on and reads its state; an empty path names
    // no PIN and raises 0x6B00.
    void select(const path& pinPath) override;
    void login(const bytes& pin) override;
    // Runs right after a login with the old PIN; refused on a FIPS token.
    void change(const bytes& newPin) override;
    // Gives the user PIN `newPin` and brings its host counter back to the maximum.
    void unblock(const bytes& newPin) override;
    // The session keys go first, then the master file is selected; the card hears no PIN
    // command.
    void logout() override;
    CPinInfo info() override { return m_info; }
    bytes challengeGet() override;
    // PIN text is taken as UTF-8.
    u8 encoding() override;

    // FIPS tokens only; empty on the others.
    virtual const path& pathEnc();
    virtual const path& pathSig();
    virtual const path& pathUser2();
    virtual const path& pathEnc2();
    virtual const path& pathSig2();

    // Empties the key slots and fills 0, 1 and 3 from the PIN; without a readable salt only
    // slot 0 is filled.
    void keyGen(const bytes& pin);
    // The first 20 bytes of the attempts file.
    bytes saltGet();
    u8 offset_userpin();
    u8 offset_adminpin();

    // The verification the card reported and the tries of the attempts file go; the selected
    // PIN, the paths (which follow the card's FIPS mode, no party's call changes it) and the
    // session keys stay.
    void forgetCard() override;

protected:
    void NamesInitProc() override;
    void clearNames() override;

    // The PIN chosen by the last select; 0x6B00 before any.
    void requireSelection() const;
    // Selects the directory of the selected PIN.
    void selectPinDirectory();

    path m_path;
    path m_dir;
    u16 m_ref = 0;
    CPinInfo m_info;

private:
    bool isAdmin(const path& p) { return !p.empty() && p == pathAdmin(); }
    bool isUser(const path& p) { return !p.empty() && p == pathUser(); }
    // Selects the attempts file of the current mode and reads the tries pair at `offset`;
    // the file stays selected for writing the pair back.
    bytes readCounters(u8 offset);
    void writeCounters(u8 offset, const bytes& pair);
    u8 countersOffset(const path& p) { return isUser(p) ? offset_userpin() : offset_adminpin(); }

    path m_pathEnc;
    path m_pathSig;
    path m_pathUser2;
    path m_pathEnc2;
    path m_pathSig2;
};

}  // namespace libapdu
