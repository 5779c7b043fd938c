// The Vuvizoduv applet, reached by a SELECT of its AID: a card OS with an ISO 7816-4 file
// tree behind the key-agreement secure messaging. It keeps the tree (SELECT by path, DF name
// or FID answering an FCP; CREATE FILE from a template; DELETE FILE; LIST of D2 items; RESIZE;
// READ and UPDATE BINARY; the attribute UPDATE), the token's data items (GET DATA) and
// GET CHALLENGE of up to 8 bytes. Answers longer than one chunk go out through 61xx and
// GET RESPONSE.
//
// A new card holds 3F00, 3F00 3000 with the token-info file C000 (label in its first 32
// bytes, the token state at byte 97), the private directory 3F00 3000 3002, whose first
// access condition names the user's login type, the public directory 3F00 3000 3001, and the
// PIN objects of VuvizoduvPins in the MF.
//
// Security (vuvizoduv_card_pin.cpp, vuvizoduv_card_bio.cpp):
// - A SELECT of a PIN object answers its state in tag 85; 80 CE lists what is verified;
//   80 28 logs a reference out; selecting the applet forgets every verification.
// - VERIFY 00 20 checks the current PIN object's value in plain; 80 20 takes 16 bytes, the
//   host's 8 random bytes and the last challenge enciphered (two-key triple DES, CBC) under
//   the first 16 bytes of SHA-1 of the PIN, and checks the challenge; 80 82 takes the
//   challenge enciphered under the card's external key. A challenge serves one verification.
// - 80 24 with 62 { 81 PIN } sets the current PIN object's value, only under secure
//   messaging: the object must be verified, or the update opened by 80 2C (which needs the
//   administrator or the user PIN verified), which also unblocks it. A PIN of 4 to 16 bytes.
// - Fingers 1 to 10: 80 24 with 62 { 81 template, 82 public data, 83 finger, 84 algorithm }
//   enrols (opened by 80 2C), 80 24 with 62 { EA finger } erases (the user verified),
//   80 48 00 00 lists the fingers in EA (one byte per slot: finger + 1, or 00), 80 48 finger 00
//   gives the public data in 82. 00 22 02 00 matches a template on the card (62 { 83 finger,
//   81 template }), answering 20 bytes; 00 22 03 00 takes a ticket credential's identifier
//   and the challenge enciphered under its key, with the biometric object selected. Both
//   verify the biometric object and count on the user PIN's tries.
// - Access conditions are enforced: reading a file needs its first condition, writing and
//   resizing it its second; creating, deleting and rewriting attributes in a directory need
//   the directory's first condition. Refusals answer 6982.
#pragma once

#include <map>

#include "cards/card_ber_tlv.h"
#include "cards/simulated_applet.h"
#include "cards/sm_vuvizoduv_card.h"
#include "cards/vuvizoduv_card_pins.h"
#include "cards/vuvizoduv_tree.h"

namespace simcards {

class VuvizoduvApplet : public SimulatedApplet {
public:
    // The credential whose identifier and key a ticket carries for the biometric login, and
    // the key of the external login.
    static const libapdu::bytes TICKET_CREDENTIAL;
    static const libapdu::bytes EXTERNAL_KEY;

    VuvizoduvApplet();

    // Selecting the applet makes the MF the current DF and forgets every verification.
    Response select(const Command& command) override;
    // Secure messaging sits in front of the applet's own commands.
    Response process(const Command& command) override;
    VuvizoduvSecureChannel& secureMessaging() { return m_sm; }

    VuvizoduvTree& tree() { return m_tree; }
    VuvizoduvPins& pins() { return m_pins; }

    // Rewrites every access condition of 3F00 3000 3002 to the login type.
    void setLoginType(libapdu::u8 type);

    struct Finger {
        libapdu::bytes fingerTemplate;
        libapdu::bytes publicData;
        libapdu::bytes algorithm;
    };
    const std::map<libapdu::u8, Finger>& fingers() const { return m_fingers; }

    // GET DATA items.
    void setSerial(libapdu::bytes serial) { m_serial = std::move(serial); }
    void setVersion(libapdu::bytes version) { m_version = std::move(version); }
    // Memory figures as two bytes in place of four, as older cards give them.
    void setShortMemoryFigures(bool shortForm) { m_shortMemory = shortForm; }
    const libapdu::bytes& serial() const { return m_serial; }

    // The last GET CHALLENGE answer.
    const libapdu::bytes& lastChallenge() const { return m_challenge; }

private:
    void preset();

    // File commands (vuvizoduv_card_files.cpp).
    Response selectFile(const Command& command);
    Response createFile(const Command& command);
    Response deleteFile(const Command& command);
    Response list(const Command& command);
    Response resize(const Command& command);
    Response readBinary(const Command& command);
    Response updateBinary(const Command& command);
    Response updateAttributes(const Command& command);
    // Whether the object's access condition at `position` (1, 3, ...) is met.
    bool allowed(const VuvizoduvObject& object, std::size_t position) const;

    // PIN commands (vuvizoduv_card_pin.cpp).
    Response verifyPlain(const Command& command);
    Response verifyResponse(const Command& command);
    Response externalLogin(const Command& command);
    Response logout(const Command& command);
    Response pinStatus(const Command& command);
    Response openUpdate(const Command& command);
    Response update(const Command& command);
    // The new value of the current PIN object; `opened` by 80 2C.
    Response changePin(const libapdu::bytes& newPin, bool opened);
    // The PIN object the card has selected, or null.
    VuvizoduvObject* currentPin() const;
    // The challenge of the last GET CHALLENGE, which one verification uses up; empty when
    // there is none to use.
    libapdu::bytes takeChallenge();

    // Biometric commands (vuvizoduv_card_bio.cpp).
    Response biometricData(const Command& command);
    Response biometricVerify(const Command& command);
    // The elements inside the template 62 of 80 24.
    Response enrol(const std::vector<BerTlv>& elements, bool opened);
    Response erase(const std::vector<BerTlv>& elements);
    Response matchOnCard(const Command& command);
    Response ticketLogin(const Command& command);

    Response getData(const Command& command);
    Response getChallenge(const Command& command);

    VuvizoduvSecureChannel m_sm;
    VuvizoduvTree m_tree;
    VuvizoduvPins m_pins;
    std::map<libapdu::u8, Finger> m_fingers;
    // 80 2C opened the next 80 24.
    bool m_updateOpen = false;
    libapdu::bytes m_serial;
    libapdu::bytes m_version;
    bool m_shortMemory = false;
    libapdu::bytes m_challenge;
};

}  // namespace simcards
