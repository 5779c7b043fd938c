// The Gost2 applet: its file tree (the 80 4C command set), its information records (80 38
// 20 tag 00, the applet's status record among them), the label in record 01, random bytes,
// the user PIN, the secure-messaging set-up (80 4E), the session modes (80 AA) and the key
// pairs with their hashing, signing and key agreement (80 1C, 80 3E, 80 5C).
//
// Creating, deleting and writing need the user PIN where the access byte does not leave
// them free; a directory that is not empty refuses DELETE with 6712. The key exchange
// answers with canned bytes: the card side of its cryptography is not modelled.
#pragma once

#include <optional>

#include "cards/card_pin.h"
#include "cards/gost2_file_tree.h"
#include "cards/gost2_key_store.h"
#include "cards/simulated_applet.h"

namespace simcards {

class Gost2Applet : public SimulatedApplet {
public:
    static constexpr libapdu::u16 WRONG_PIN = 0x6701;
    static constexpr libapdu::u16 PIN_BLOCKED = 0x6703;
    static constexpr libapdu::u16 REFUSED = 0x6705;
    static constexpr libapdu::u16 BAD_LENGTH = 0x6700;
    static constexpr libapdu::u16 NOT_EMPTY = 0x6712;
    static constexpr libapdu::u16 UNDELETABLE = 0x6713;

    Gost2Applet();

    // The data of the answer to 80 38 20 00 00, drawn from the card's state (32 bytes, or
    // 33 from format 07 on) unless a test fixes other bytes.
    void setStatusRecord(libapdu::bytes record) { m_fixedStatus = std::move(record); }
    libapdu::bytes statusRecord() const;
    // Second byte of the status record: below 07 the 32-byte form, else the 33-byte one.
    void setFormat(libapdu::u8 format) { m_format = format; }
    void setMorvaneSMSupport(bool on) { m_smSupport = on; }
    void setStatusSM(libapdu::u8 status) { m_smStatus = status; }
    libapdu::u8 statusSM() const { return m_smStatus; }
    libapdu::u8 sessionMode() const { return m_session; }
    const libapdu::bytes& smInfo(libapdu::u8 slot) const { return m_smInfo[slot - 1]; }

    // A faulty card that goes round: each next page of LIST starts again from the directory's
    // first child, whatever FID it is told to continue after.
    void setListGoingRound(bool on) { m_listGoingRound = on; }

    Gost2FileTree& tree() { return m_tree; }
    CardPin& userPin() { return m_pin; }
    Gost2KeyStore& keyStore() { return m_keys; }
    void setMinPinLength(libapdu::u8 length) { m_minPin = length; }
    const libapdu::bytes& label() const { return m_label; }
    const libapdu::bytes& tokenId() const { return m_id; }
    // The length of each information record's answer, for the records the card keeps.
    static std::size_t recordLength(libapdu::u8 tag, bool shortForm);

private:
    bool shortForm() const { return m_format < 0x07; }
    Response files(const Command& c);
    Response select(const Gost2Node* node);
    Response createDirectory(const Command& c);
    Response createFile(const Command& c);
    Response deleteCurrent();
    Response list(const Command& c);
    Response read(const Command& c);
    Response write(const Command& c);
    Response information(const Command& c);
    Response pinCommand(const Command& c);
    Response setSMInfo(const Command& c);
    Response secureMessaging(const Command& c);
    Response session(const Command& c);
    bool mayWrite(const Gost2Node& node) const { return node.writeFree() || m_pin.verified(); }

    Gost2FileTree m_tree;
    CardPin m_pin;
    Gost2KeyStore m_keys;
    libapdu::u8 m_minPin = 6;
    libapdu::bytes m_label;
    libapdu::bytes m_id;
    libapdu::u8 m_format = 0x06;
    bool m_smSupport = false;
    bool m_listGoingRound = false;
    libapdu::u8 m_smStatus = 0x02;
    libapdu::u8 m_session = 0;
    libapdu::bytes m_smInfo[4];
    // The file being made: its size once the second step named it.
    bool m_creating = false;
    std::optional<libapdu::u16> m_pendingSize;
    std::optional<libapdu::bytes> m_fixedStatus;
};

}  // namespace simcards
