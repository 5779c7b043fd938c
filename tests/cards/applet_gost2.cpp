/*
 * Simulates the Gost2 applet: the constructor binds each CLA/INS pair to a handler over a file
 * tree, one user PIN, a key store and a few state bytes. File commands (80 4C) branch on P1 and
 * act on the tree's current node, which a SELECT sets. Creating a file takes three commands in
 * order. The pending state for it sits in m_creating and m_pendingSize, and any other file command
 * clears it. Information records (80 38) are built from state or from a tag pattern whose length
 * follows the format byte. Secure-messaging, session and SM-info commands check the shape of their
 * data and store bytes, while key work goes to the key store together with the PIN's verified
 * flag.
 */
#include "cards/applet_gost2.h"

#include <openssl/rand.h>

#include <algorithm>
#include <iterator>

namespace simcards {

namespace {

using libapdu::bytes;
using libapdu::operator<<;
using libapdu::u16;
using libapdu::u8;

// Capacity given to the file tree; the status record reports the tree's free count.
constexpr std::size_t CAPACITY = 0x8000;
// Tries the user PIN is built with; the status record reports its maximum and used counts.
constexpr u8 TRIES = 3;
constexpr std::size_t RECORD = 7;
// At most this many child records go into one LIST answer.
constexpr std::size_t PAGE = 36;
// Longest label that 80 38 30 01 accepts, and the width record 01 is padded to with spaces.
constexpr std::size_t LABEL_FIELD = 32;
// Bytes each SM-info slot keeps: setSMInfo stores this many of its 86 data bytes, and each slot
// starts as this many zeros.
constexpr std::size_t SM_INFO = 29;

// Reads a big-endian 16-bit value at `at`; the caller must have checked that at + 1 is inside `b`.
// For example, 3F 00 gives 0x3F00.
u16 word(const bytes& b, std::size_t at) { return static_cast<u16>((b[at] << 8) | b[at + 1]); }

// Appends the low 32 bits of v as four big-endian bytes, so 0x8000 becomes 00 00 80 00.
void addLong(bytes& out, std::size_t v) {
    out << static_cast<u8>(v >> 24) << static_cast<u8>(v >> 16) << static_cast<u8>(v >> 8)
        << static_cast<u8>(v);
}

// Fills a record of `length` bytes with a recognisable pattern of its tag.
bytes filler(u8 tag, std::size_t length) {
    bytes b(length);
    // Only the tag's low nibble survives the shift into a u8, and the index wraps every 16 bytes:
    // tag 04 with length 18 gives 40 41 … 4F 40 41.
    for (std::size_t i = 0; i < length; ++i) b[i] = static_cast<u8>(tag << 4 | (i & 0x0F));
    return b;
}

// Accepted answers plain success and Wrong answers WRONG_PIN. Every other outcome falls to the
// default and answers PIN_BLOCKED.
Response pinOutcome(CardPin::Check check) {
    switch (check) {
        case CardPin::Check::Accepted:
            return ok();
        case CardPin::Check::Wrong:
            return status(Gost2Applet::WRONG_PIN);
        default:
            return status(Gost2Applet::PIN_BLOCKED);
    }
}

}  // namespace

Gost2Applet::Gost2Applet()
    : SimulatedApplet({0xA0, 0x00, 0x00, 0x04, 0x48, 0x00, 0x01, 0x01}),
      m_tree(CAPACITY),
      m_pin({'1', '2', '3', '4', '5', '6'}, TRIES),
      m_id({0x47, 0x32, 0x00, 0x00, 0x00, 0x00, 0x03, 0x04}) {
    // Each of the four slots starts as 29 zero bytes, so record 08 has an answer of full length
    // before any slot is set.
    for (bytes& info : m_smInfo) info.assign(SM_INFO, 0x00);
    on(0x80, 0x4C, [this](const Command& c) { return files(c); });
    on(0x80, 0x38, [this](const Command& c) { return information(c); });
    // One INS carries two commands: P2 01 sets SM info, and any other P2 goes to the PIN handler,
    // which then insists on P2 00.
    on(0x80, 0x0A, [this](const Command& c) { return c.p2 == 0x01 ? setSMInfo(c) : pinCommand(c); });
    on(0x80, 0x3A, [this](const Command& c) { return setSMInfo(c); });
    on(0x80, 0x3E, [this](const Command& c) {
        // Every P1 other than D0 is a hash or sign request for the key store. P1 D0 returns 32
        // random bytes, and a failed RAND_bytes answers 6F00.
        if (c.p1 != 0xD0) return m_keys.hash(c, m_pin.verified());
        if (c.p2 != 0x00) return status(0x6A86);
        bytes out(32);
        if (RAND_bytes(out.data(), static_cast<int>(out.size())) != 1) return status(0x6F00);
        return ok(out);
    });
    on(0x80, 0x4E, [this](const Command& c) { return secureMessaging(c); });
    on(0x80, 0x1C, [this](const Command& c) { return m_keys.keys(c, m_pin.verified()); });
    on(0x80, 0x5C, [this](const Command& c) { return m_keys.agree(c, m_pin.verified()); });
    on(0x80, 0xAA, [this](const Command& c) { return session(c); });
}

// A length of 0 means the card keeps no such record, which information() answers with 6A82. Only
// tags 00 and 04 depend on the form: 32 or 33 bytes, and 13 or 16 bytes.
std::size_t Gost2Applet::recordLength(u8 tag, bool shortForm) {
    switch (tag) {
        case 0x00: return shortForm ? 32 : 33;
        case 0x01: return LABEL_FIELD;
        case 0x02: return 64;
        case 0x03: return 32;
        case 0x04: return shortForm ? 13 : 16;
        case 0x05: return 2;
        case 0x06: return 1;
        case 0x07: return 1;
        case 0x09: return 6;
        case 0x0B: return 32;
        default: return 0;
    }
}

bytes Gost2Applet::statusRecord() const {
    if (m_fixedStatus) return *m_fixedStatus;
    // The long form has one more byte after the version, and everything behind it moves.
    const std::size_t shift = shortForm() ? 0 : 1;
    // Each resize pads with zeros up to a fixed offset, and the shift moves every later offset by
    // one in the long form. In the short form: 02, format, 01 at 0–2; free space at 6–9; verified,
    // tries max and tries used from 11; minimum-PIN code at 21; SM status at 23; the 8-byte token
    // id from 24.
    bytes r;
    r << u8{0x02} << m_format << u8{0x01};
    r.resize(6 + shift, 0x00);
    addLong(r, m_tree.free());
    r.resize(11 + shift, 0x00);
    r << static_cast<u8>(m_pin.verified() ? 0x01 : 0x00) << m_pin.triesMax() << m_pin.triesUsed();
    r.resize(21 + shift, 0x00);
    // The minimum PIN length sits in the top three bits as length minus 6, so the default 6 gives
    // 00 and 8 gives 40.
    r << static_cast<u8>((m_minPin - 6) << 5) << u8{0x00} << m_smStatus;
    r.resize(24 + shift, 0x00);
    r << m_id;
    return r;
}

Response Gost2Applet::files(const Command& c) {
    const u8 p1 = c.p1;
    // A file creation is three commands in a row; anything else in between ends it.
    if (p1 != 0x10 && p1 != 0x30) {
        m_creating = false;
        m_pendingSize.reset();
    }
    switch (p1) {
        case 0x80:
            // P2 01 selects the root. P2 02 takes a path below the root, two bytes per FID: 10 00
            // 20 01 becomes {0x1000, 0x2001}, and a path that is not found answers 6A82 through
            // select().
            if (c.p2 == 0x01) return select(&m_tree.root());
            if (c.p2 == 0x02 && !c.data.empty() && c.data.size() % 2 == 0) {
                libapdu::path below;
                for (std::size_t at = 0; at < c.data.size(); at += 2) below.push_back(word(c.data, at));
                return select(m_tree.find(below));
            }
            return status(BAD_LENGTH);
        case 0x40:
            return createDirectory(c);
        case 0x10:
        case 0x30:
            return createFile(c);
        case 0x50:
            return deleteCurrent();
        case 0x70:
            return list(c);
        case 0x60:
            return read(c);
        case 0x20:
            return write(c);
        default:
            return status(0x6A86);
    }
}

Response Gost2Applet::select(const Gost2Node* node) {
    // A null node answers 6A82, and the current node stays as it was.
    if (!node) return status(0x6A82);
    m_tree.setCurrent(const_cast<Gost2Node*>(node));
    return ok(node->record());
}

Response Gost2Applet::createDirectory(const Command& c) {
    // The data is FID (2 bytes) then access word (2 bytes). The current node must be a directory
    // (else 6283), writable, and free of that FID (else 6A89); a refusal from the tree answers
    // 6A84.
    if (c.data.size() != 4) return status(BAD_LENGTH);
    Gost2Node* parent = m_tree.current();
    if (!parent->directory) return status(0x6283);
    if (!mayWrite(*parent)) return status(REFUSED);
    const u16 fid = word(c.data, 0);
    if (parent->child(fid)) return status(0x6A89);
    if (!m_tree.add(*parent, fid, true, word(c.data, 2), 0)) return status(0x6A84);
    return ok();
}

Response Gost2Applet::createFile(const Command& c) {
    // Step 10 first opens with 00 00, and a second step 10 names the size. A further step 10 only
    // replaces the size. For example, 10 [00 00], 10 [01 00], then 30 01 [FID, access] makes a
    // 256-byte file.
    if (c.p1 == 0x10) {
        if (c.data.size() != 2) return status(BAD_LENGTH);
        if (!m_creating) {
            if (word(c.data, 0) != 0) return status(BAD_LENGTH);
            m_creating = true;
            return ok();
        }
        m_pendingSize = word(c.data, 0);
        return ok();
    }
    const bool ready = m_creating && m_pendingSize.has_value();
    const u16 size = m_pendingSize.value_or(0);
    // The final step clears the pending state before any check, so a refused step 30 means
    // starting again from the first step 10.
    m_creating = false;
    m_pendingSize.reset();
    if (!ready || c.p2 != 0x01 || c.data.size() != 4) return status(BAD_LENGTH);
    Gost2Node* parent = m_tree.current();
    if (!parent->directory) return status(0x6283);
    if (!mayWrite(*parent)) return status(REFUSED);
    const u16 fid = word(c.data, 0);
    if (parent->child(fid)) return status(0x6A89);
    if (!m_tree.add(*parent, fid, false, word(c.data, 2), size)) return status(0x6A84);
    return ok();
}

Response Gost2Applet::deleteCurrent() {
    Gost2Node* node = m_tree.current();
    // The root has no parent and cannot go. The right to delete is judged on the parent directory,
    // not on the node itself.
    if (!node->parent) return status(UNDELETABLE);
    if (!node->children.empty()) return status(NOT_EMPTY);
    if (!mayWrite(*node->parent)) return status(REFUSED);
    m_tree.erase(*node);
    return ok();
}

Response Gost2Applet::list(const Command& c) {
    const Gost2Node* dir = m_tree.current();
    if (!dir->directory) return status(0x6283);
    auto from = dir->children.begin();
    // P2 01 starts at the first child. P2 00 names the last FID already seen and continues after
    // it, and a FID that is not a child answers 6A82.
    if (c.p2 == 0x00) {
        // The page after the named FID.
        if (c.data.size() != 2) return status(BAD_LENGTH);
        const u16 after = word(c.data, 0);
        from = std::find_if(dir->children.begin(), dir->children.end(),
                            [&](const std::unique_ptr<Gost2Node>& n) { return n->fid == after; });
        if (from == dir->children.end()) return status(0x6A82);
        from = m_listGoingRound ? dir->children.begin() : std::next(from);
    } else if (c.p2 != 0x01) {
        return status(0x6A86);
    }
    bytes page;
    // The records are concatenated with no more-pages flag; the host asks again with the last FID
    // it got.
    for (std::size_t n = 0; from != dir->children.end() && n < PAGE; ++from, ++n) page << (*from)->record();
    return ok(page);
}

Response Gost2Applet::read(const Command& c) {
    const Gost2Node* file = m_tree.current();
    if (c.data.size() != 4) return status(BAD_LENGTH);
    if (file->directory) return status(0x6283);
    if (!file->readFree() && !m_pin.verified()) return status(REFUSED);
    // The data is offset (2 bytes), an unused byte, then the length, so 00 10 00 08 reads 8 bytes
    // from offset 16. A range past the content answers 6B00.
    const std::size_t offset = word(c.data, 0);
    const std::size_t length = c.data[3];
    if (offset + length > file->content.size()) return status(0x6B00);
    return ok(bytes(file->content.begin() + offset, file->content.begin() + offset + length));
}

Response Gost2Applet::write(const Command& c) {
    Gost2Node* file = m_tree.current();
    // Byte 3 must equal the number of bytes that follow the 4-byte header. Writes stay inside the
    // current content size, and an overflow answers 6A84.
    if (c.p2 != 0x02 || c.data.size() < 4 || c.data[3] != c.data.size() - 4) return status(BAD_LENGTH);
    if (file->directory) return status(0x6283);
    if (!file->writeFree() && !m_pin.verified()) return status(REFUSED);
    const std::size_t offset = word(c.data, 0);
    const std::size_t length = c.data[3];
    if (offset + length > file->content.size()) return status(0x6A84);
    std::copy(c.data.begin() + 4, c.data.end(), file->content.begin() + offset);
    return ok();
}

Response Gost2Applet::information(const Command& c) {
    if (c.p1 == 0x10 && c.p2 == 0x00) {
        m_pin.logout();
        return ok();
    }
    if (c.p1 == 0x30 && c.p2 == 0x01) {
        // The label is stored as sent, up to 32 bytes, and is padded only when read back as record
        // 01.
        if (c.data.size() > LABEL_FIELD) return status(BAD_LENGTH);
        m_label = c.data;
        return ok();
    }
    if (c.p1 != 0x20) return status(0x6A86);
    const u8 tag = c.p2;
    if (tag == 0x08) {
        // The data is one byte naming slot 1 to 4; any other value answers 6B00.
        if (c.data.size() != 1 || c.data[0] < 1 || c.data[0] > 4) return status(0x6B00);
        return ok(m_smInfo[c.data[0] - 1]);
    }
    switch (tag) {
        case 0x00:
            return ok(statusRecord());
        case 0x01: {
            bytes label = m_label;
            label.resize(LABEL_FIELD, 0x20);
            return ok(label);
        }
        case 0x04: {
            bytes record = filler(tag, recordLength(tag, shortForm()));
            // In the long form the last byte (offset 15) tells whether SM is supported, as 04 or
            // 00; the short form has only the 13 pattern bytes.
            if (!shortForm()) record[15] = m_smSupport ? 0x04 : 0x00;
            return ok(record);
        }
        default: {
            const std::size_t length = recordLength(tag, shortForm());
            if (length == 0) return status(0x6A82);
            return ok(filler(tag, length));
        }
    }
}

Response Gost2Applet::pinCommand(const Command& c) {
    // Reference 02, length, PIN.
    if (c.p2 != 0x00 || c.data.size() < 2 || c.data[0] != 0x02 || c.data[1] != c.data.size() - 2)
        return status(BAD_LENGTH);
    const bytes pin(c.data.begin() + 2, c.data.end());
    if (c.p1 == 0x10) return pinOutcome(m_pin.present(pin));
    if (c.p1 == 0x20) {
        if (!m_pin.verified()) return status(REFUSED);
        // A new PIN needs a verified session and a length from the minimum up to 32.
        if (pin.size() < m_minPin || pin.size() > 32) return status(BAD_LENGTH);
        m_pin.setValue(pin);
        return ok();
    }
    return status(0x6A86);
}

Response Gost2Applet::setSMInfo(const Command& c) {
    // Mode, a (4 bytes), b, c (16 bytes), d (64 bytes); slot b keeps mode, a, b, c and the
    // first bytes of d.
    if (c.data.size() != 86 || c.data[5] < 1 || c.data[5] > 3) return status(BAD_LENGTH);
    bytes& slot = m_smInfo[c.data[5] - 1];
    slot.assign(c.data.begin(), c.data.begin() + SM_INFO);
    return ok();
}

Response Gost2Applet::secureMessaging(const Command& c) {
    switch (c.p1) {
        case 0x10: {
            // Index (1 to 4, or left out for 0), 01, then the 64-byte key value.
            const std::size_t keyAt = c.data.size() == 66 ? 2 : 1;
            if (c.p2 != 0x04 || (c.data.size() != 65 && c.data.size() != 66) || c.data[keyAt - 1] != 0x01)
                return status(BAD_LENGTH);
            bytes answer(c.data.begin() + static_cast<std::ptrdiff_t>(keyAt), c.data.end());
            std::reverse(answer.begin(), answer.end());
            return ok(answer);
        }
        case 0x20: {
            if (c.data.size() != 32) return status(BAD_LENGTH);
            bytes answer = c.data;
            std::reverse(answer.begin(), answer.end());
            return ok(answer);
        }
        case 0x30:
            if (c.data.size() != 1) return status(BAD_LENGTH);
            // The SM status can be changed only while it is 2 or 3, and any new byte is taken.
            if (m_smStatus != 2 && m_smStatus != 3) return status(REFUSED);
            m_smStatus = c.data[0];
            return ok();
        default:
            return status(0x6A86);
    }
}

Response Gost2Applet::session(const Command& c) {
    if (c.p1 == 0x20) {
        // P1 20 closes an open session; with no session open it answers REFUSED.
        if (m_session == 0) return status(REFUSED);
        m_session = 0;
        return ok();
    }
    if (c.p1 != 0x10) return status(0x6A86);
    // A session value of 0 means none is open, and a second open is refused. Modes 01 and 02 need
    // PIN-shaped data, while 03 and 0A take any data.
    if (m_session != 0) return status(REFUSED);
    const u8 mode = c.p2;
    if (mode == 0x01 || mode == 0x02) {
        if (c.data.size() < 2 || c.data[0] != 0x02 || c.data[1] != c.data.size() - 2)
            return status(BAD_LENGTH);
    } else if (mode != 0x03 && mode != 0x0A) {
        return status(0x6A86);
    }
    m_session = mode;
    return ok();
}

}  // namespace simcards
