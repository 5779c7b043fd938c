// Match-on-card biometric facet of the Vuvizoduv family: the token's login type, the enrolled
// fingers and their public data, verification of a fingerprint template by the card, enrolment
// and erasure of templates, and the login with the biometric credential of an authentication
// ticket. It keeps no verification state of its own: the PIN facet records a ticket login.
#pragma once

#include "facet_base.h"

namespace libapdu {

class CBioVuvizoduv : public IAppBio, public CFacetBase {
public:
    explicit CBioVuvizoduv(IApplet* applet);

    // Makes the biometric object at the path (from 3F00) the card's current one; an empty
    // path, or one too long for a one-byte Lc, raises 0x6B00 before anything changes.
    void select(const path& p) override;
    // 0x20 PIN, 0x23 biometric, 0x24 either, 0x25 both; 0 for anything else the card names.
    u32 loginType() override;
    // The finger numbers the card lists, each one less than the card's byte.
    bytes getEnrolledFingers() override;
    bytes readPublicBioData(u8 finger) override;
    // Has the card match the template against the finger's; the card's 20-byte answer.
    // A template the card does not match raises 0x6286.
    bytes appletMoC(const bytes& fingerTemplate, u8 finger) override;
    void enrollTemplate(const bytes& fingerTemplate, const bytes& publicData,
                        u8 finger) override;
    void eraseTemplate(u8 finger) override;
    // The challenge, enciphered under the ticket's key, presented for the biometric object.
    void loginByTicket(const bytes& ticketText) override;

private:
    // Sends the data in chained pieces of INS P1 00 (CLA 10, then `lastCla`, Le 00 after the
    // last); the answer to the last piece. A 63Cx on that one is a failed match.
    bytes sendInPieces(const bytes& data, u8 ins, u8 p1, u8 lastCla);

    path m_path;
};

}  // namespace libapdu
