// The Gost applet: flat objects with tagged attributes (LIST, NEW and REMOVE objects; LIST,
// GET and SET attributes), its status record, random bytes, the label and two PINs. It
// answers refusals with its own reason byte under SW1 6D.
//
// Changing the store needs the user PIN verified. An object marked private (attribute 2 =
// 01) hides its content from a reader without that PIN: GET answers not found and LIST
// ATTRIBUTES leaves the content out. SET ATTRIBUTE is taken only in the applet's own forms:
// a one-byte Lc, or 00 and a two-byte Lc, each followed by one byte 00.
#pragma once

#include <optional>

#include "cards/card_pin.h"
#include "cards/gost_object_store.h"
#include "cards/simulated_applet.h"

namespace simcards {

class GostApplet : public SimulatedApplet {
public:
    // Reason bytes under SW1 6D.
    static constexpr libapdu::u16 REFUSED = 0x6D10;
    static constexpr libapdu::u16 NOT_FOUND = 0x6D12;
    static constexpr libapdu::u16 BAD_ARGUMENT = 0x6D13;
    static constexpr libapdu::u16 NO_MEMORY = 0x6D06;
    static constexpr libapdu::u16 WRONG_PIN = 0x6DA0;
    static constexpr libapdu::u16 PIN_BLOCKED = 0x6DA4;
    static constexpr libapdu::u16 NOBODY_LOGGED_IN = 0x6D01;

    GostApplet();

    // The data of the answer to 80 15 10 00 01 01: 24 bytes drawn from the card's state,
    // unless a test fixes other bytes.
    void setStatusRecord(libapdu::bytes record) { m_fixedStatus = std::move(record); }
    libapdu::bytes statusRecord() const;

    GostObjectStore& store() { return m_store; }
    CardPin& userPin() { return m_user; }
    CardPin& adminPin() { return m_admin; }
    const libapdu::bytes& label() const { return m_label; }
    void setLabel(libapdu::bytes label) { m_label = std::move(label); }
    const libapdu::bytes& tokenId() const { return m_id; }

private:
    Response statusRequest(const Command& c);
    Response objects(const Command& c);
    Response attributes(const Command& c);
    Response listAttributes(libapdu::u16 fid) const;
    Response getAttribute(const Command& c) const;
    Response setAttribute(const Command& c);
    Response random(const Command& c);
    Response labelCommand(const Command& c);
    Response login(const Command& c);
    Response change(const Command& c);
    CardPin* pinOf(libapdu::u8 reference);
    bool mayRead(const GostObject& object) const;

    GostObjectStore m_store;
    CardPin m_user;
    CardPin m_admin;
    libapdu::bytes m_label;
    libapdu::bytes m_id;
    std::optional<libapdu::bytes> m_fixedStatus;
};

}  // namespace simcards
