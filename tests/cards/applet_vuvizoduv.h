// The Vuvizoduv applet, reached by a SELECT of its AID: a card OS with an ISO 7816-4 file
// tree behind the key-agreement secure messaging. It keeps the tree (SELECT by path, DF name
// or FID answering an FCP; CREATE FILE from a template; DELETE FILE; LIST of D2 items; RESIZE;
// READ and UPDATE BINARY; the attribute UPDATE), the token's data items (GET DATA) and
// GET CHALLENGE of up to 8 bytes. Answers longer than one chunk go out through 61xx and
// GET RESPONSE.
//
// A new card holds 3F00, 3F00 3000 with the token-info file C000 (label in its first 32
// bytes, the token state at byte 97), the private directory 3F00 3000 3002, whose first
// access condition names the user's login type, and the public directory 3F00 3000 3001.
// Access conditions are kept and reported but not enforced: the card holds no PINs yet.
#pragma once

#include "cards/simulated_applet.h"
#include "cards/sm_vuvizoduv_card.h"
#include "cards/vuvizoduv_tree.h"

namespace simcards {

class VuvizoduvApplet : public SimulatedApplet {
public:
    VuvizoduvApplet();

    // Selecting the applet makes the MF the current DF.
    Response select(const Command& command) override;
    // Secure messaging sits in front of the applet's own commands.
    Response process(const Command& command) override;
    VuvizoduvSecureChannel& secureMessaging() { return m_sm; }

    VuvizoduvTree& tree() { return m_tree; }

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

    Response getData(const Command& command);
    Response getChallenge(const Command& command);

    VuvizoduvSecureChannel m_sm;
    VuvizoduvTree m_tree;
    libapdu::bytes m_serial;
    libapdu::bytes m_version;
    bool m_shortMemory = false;
    libapdu::bytes m_challenge;
};

}  // namespace simcards
