// PIN facet of the Vuvizoduv family. The card reports the state of a PIN object itself: the
// FCP that SELECT answers carries the object's kind and tries (tag 85), and a status command
// lists the references it holds as verified. Which object stands for the user is the token's
// login type, named by the security attributes of 3F00 3000 3002: the user path is
// {3F00, login type}.
//
// The user PIN never travels in the clear: the login answers a card challenge with a cipher
// keyed by a digest of the PIN. Other PIN objects take a plain VERIFY. An authentication
// ticket may stand in for the PIN; it logs in through the biometric facet, through the PIN it
// carries, or both. New PINs travel under the key-agreement secure messaging.
#pragma once

#include "apppin/pin_common.h"

namespace libapdu {

struct QvAuthTicket;

class CPinVuvizoduv : public CPinCommon, public ICardMemory {
public:
    explicit CPinVuvizoduv(IApplet* applet);

    // Chooses the PIN object at the path (from 3F00) and reads its tries and whether it is
    // verified; an object whose tries stand in the PIN object 0020 (a biometric one) takes
    // those. An empty path, or one too long for a one-byte Lc, raises 0x6B00 before
    // anything changes.
    void select(const path& p) override;
    // The selected PIN, or a ticket in its place. The user PIN answers a challenge; other
    // PINs are verified in plain; the global PIN cannot log in here (0xFACE).
    void login(const bytes& pin) override;
    // 80 82 with the caller's data, counted like a login.
    void externalLogin(const bytes& data) override;
    // The new value of the PIN object the card holds as selected; 0x6300 for a PIN that is
    // empty or not 7-bit text, and for one the card refuses as out of range.
    void change(const bytes& newPin) override;
    // Unblocks the selected PIN object with a new value (checked as by change).
    void unblock(const bytes& newPin) override;
    // Before any select the user PIN is logged out.
    void logout() override;
    CPinInfo info() override { return m_info; }
    bytes challengeGet() override;
    // PIN text travels in UTF-8.
    u8 encoding() override { return 3; }

    static bool isZeroes(const u8* data, std::size_t count);
    static bool isZeroes(const wchar_t* data, std::size_t count);

    // The state of the selected PIN object goes; the PIN the caller selected and the paths
    // (which follow the card's login type, no party's call changes it) stay, and the next
    // command that acts on the card's selected PIN object selects it again first.
    void forgetCard() override;

protected:
    void NamesInitProc() override;
    void clearNames() override;

private:
    // After forgetCard, or once anything of the token selected since (the file system, a
    // label, a key object), the card stands on another object: VERIFY, the new PIN and the
    // unblock act on the PIN object the card has selected, so the selected one is chosen
    // again before them.
    void selectAgainIfForgotten();
    // Sends a verifying command and counts the try around its status word.
    void verify(const bytes& command);
    // 80 20 with the response to a fresh challenge under a key from the PIN.
    void verifyByResponse(const bytes& pin);
    void loginByTicket(const bytes& text);
    // The credentials of a decoded ticket that its login type asks for.
    static bool wantsBiometric(const QvAuthTicket& ticket);
    static bool wantsPin(const QvAuthTicket& ticket);
    // 0x6300 for a new PIN the card cannot take: empty, longer than the command carries, or
    // holding a byte 00 or one of 80 and above.
    static void checkNewPin(const bytes& newPin);
    // 80 24 with the new PIN under secure messaging, the card's out-of-range turned into a
    // wrong PIN.
    void sendNewPin(const bytes& newPin);

    path m_path;
    u16 m_ref = 0;
    CPinInfo m_info;
    // The PIN object whose tries a biometric object reports.
    path m_pathPin;
    // forgetCard came after the last select.
    bool m_selectAgain = false;
    // The card's position once the last select ended.
    CCardPosition::Mark m_mark = 0;
};

}  // namespace libapdu
