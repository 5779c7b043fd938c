/*
 * Simulates a GOST token applet: a user PIN and an administrator PIN, an object store of fixed
 * capacity and a label, with each INS routed in the constructor to a handler that checks P1 and
 * the shape of the data before touching any state. Objects are listed by anyone, while creating,
 * deleting and setting attributes need the verified user PIN. A private object is hidden from GET
 * and has its content left out of listings until that PIN is verified. The status record reports
 * the store's figures as they stand unless a fixed record was set.
 */
#include "cards/applet_gost.h"

#include <openssl/rand.h>

#include <algorithm>

namespace simcards {

namespace {

using libapdu::bytes;
using libapdu::operator<<;
using libapdu::u16;
using libapdu::u32;
using libapdu::u8;

constexpr std::size_t CAPACITY = 0xF000;
constexpr u8 TRIES = 3;
constexpr std::size_t LABEL_FIELD = 32;
constexpr u32 TAG_PRIVATE = 0x2;
constexpr u32 TAG_CONTENT = 0x11;

u16 word(const bytes& b, std::size_t at) { return static_cast<u16>((b[at] << 8) | b[at + 1]); }

// Tags travel low byte first in GET and SET.
u32 tagFrom(const bytes& b, std::size_t at) {
    // Little-endian: bytes 11 00 00 00 give tag 0x11.
    return u32{b[at]} | (u32{b[at + 1]} << 8) | (u32{b[at + 2]} << 16) | (u32{b[at + 3]} << 24);
}

void addWord(bytes& out, u16 w) { out << static_cast<u8>(w >> 8) << static_cast<u8>(w & 0xFF); }

// Private only when attribute 0x2 is exactly the one byte 01; a missing flag or any other value
// counts as public.
bool isPrivate(const GostObject& object) {
    const bytes* flag = object.attribute(TAG_PRIVATE);
    return flag && *flag == bytes{0x01};
}

}  // namespace

GostApplet::GostApplet()
    : SimulatedApplet({0xA0, 0x00, 0x00, 0x04, 0x48, 0x01, 0x01, 0x01, 0x06, 0x02}),
      m_store(CAPACITY),
      m_user({'1', '2', '3', '4', '5', '6'}, TRIES),
      m_admin({'8', '7', '6', '5', '4', '3', '2', '1'}, TRIES),
      m_id({0x47, 0x4F, 0x53, 0x54, 0x00, 0x00, 0x01, 0x02}) {
    on(0x80, 0x15, [this](const Command& c) { return statusRequest(c); });
    // P1 20 is a login; every other P1 goes to change, which accepts only 10.
    on(0x80, 0x10, [this](const Command& c) { return c.p1 == 0x20 ? login(c) : change(c); });
    on(0x80, 0x12, [this](const Command& c) { return objects(c); });
    on(0x80, 0x13, [this](const Command& c) { return attributes(c); });
    on(0x80, 0x14, [this](const Command& c) { return random(c); });
    on(0x80, 0x17, [this](const Command& c) { return labelCommand(c); });
}

// Logged-in flag, four version bytes, then capacity, used and free as big-endian words capped at
// 0xFFFF, user tries allowed, user and administrator tries used, two zero bytes and the
// identifier.
bytes GostApplet::statusRecord() const {
    if (m_fixedStatus) return *m_fixedStatus;
    const std::size_t free = std::min<std::size_t>(m_store.free(), 0xFFFF);
    const std::size_t used = std::min<std::size_t>(m_store.used(), 0xFFFF);
    bytes record;
    record << static_cast<u8>(m_user.verified() || m_admin.verified() ? 0x01 : 0x00);
    record << u8{0x01} << u8{0x02} << u8{0x03} << u8{0x04};  // version
    addWord(record, static_cast<u16>(std::min<std::size_t>(CAPACITY, 0xFFFF)));
    addWord(record, static_cast<u16>(used));
    addWord(record, static_cast<u16>(free));
    record << m_user.triesMax() << m_user.triesUsed() << m_admin.triesUsed();
    record << u8{0x00} << u8{0x00} << m_id;
    return record;
}

Response GostApplet::statusRequest(const Command& c) {
    // The data must be the single byte 01; P1 20 logs out both PINs and answers 9000 only when one
    // of them had been verified.
    if (c.data != bytes{0x01}) return status(0x6A80);
    if (c.p1 == 0x10 && c.p2 == 0x00) return ok(statusRecord());
    if (c.p1 == 0x20 && c.p2 == 0x00) {
        const bool anybody = m_user.verified() || m_admin.verified();
        m_user.logout();
        m_admin.logout();
        return status(anybody ? 0x9000 : NOBODY_LOGGED_IN);
    }
    return status(0x6A86);
}

// 01 is the user and 00 the administrator; any other reference gives null, which callers answer
// with BAD_ARGUMENT.
CardPin* GostApplet::pinOf(u8 reference) {
    if (reference == 0x01) return &m_user;
    if (reference == 0x00) return &m_admin;
    return nullptr;
}

Response GostApplet::login(const Command& c) {
    // Reference, length, PIN.
    if (c.data.size() < 2 || c.data[1] != c.data.size() - 2) return status(BAD_ARGUMENT);
    CardPin* pin = pinOf(c.data[0]);
    if (!pin) return status(BAD_ARGUMENT);
    switch (pin->present(bytes(c.data.begin() + 2, c.data.end()))) {
        case CardPin::Check::Accepted:
            return ok();
        case CardPin::Check::Wrong:
            return status(WRONG_PIN);
        default:
            return status(PIN_BLOCKED);
    }
}

Response GostApplet::change(const Command& c) {
    // Reference, both lengths, the current PIN, the new PIN.
    if (c.p1 != 0x10 || c.data.size() < 3) return status(BAD_ARGUMENT);
    const std::size_t oldLength = c.data[1];
    const std::size_t newLength = c.data[2];
    if (c.data.size() != 3 + oldLength + newLength) return status(BAD_ARGUMENT);
    CardPin* pin = pinOf(c.data[0]);
    if (!pin) return status(BAD_ARGUMENT);
    const auto oldBegin = c.data.begin() + 3;
    const auto newBegin = oldBegin + static_cast<std::ptrdiff_t>(oldLength);
    switch (pin->present(bytes(oldBegin, newBegin))) {
        case CardPin::Check::Accepted:
            pin->setValue(bytes(newBegin, c.data.end()));
            return ok();
        case CardPin::Check::Wrong:
            return status(WRONG_PIN);
        default:
            return status(PIN_BLOCKED);
    }
}

bool GostApplet::mayRead(const GostObject& object) const {
    return !isPrivate(object) || m_user.verified();
}

Response GostApplet::objects(const Command& c) {
    // The listing needs no PIN: 00, the object count as a word, then each object's FID word and
    // kind byte.
    if (c.p1 == 0x10) {
        if (c.data != bytes{0x01}) return status(BAD_ARGUMENT);
        bytes list;
        list << u8{0x00};
        addWord(list, static_cast<u16>(m_store.objects().size()));
        for (const GostObject& object : m_store.objects()) {
            addWord(list, object.fid);
            list << object.kind;
        }
        return ok(list);
    }
    // Every other P1 needs the user PIN, checked before the data's shape.
    if (!m_user.verified()) return status(REFUSED);
    if (c.p1 == 0x20) {
        if (c.data.size() != 1) return status(BAD_ARGUMENT);
        const u16 fid = m_store.create(c.data[0]);
        // An FID of 0 from the store is answered as no memory.
        if (fid == 0) return status(NO_MEMORY);
        bytes answer;
        addWord(answer, fid);
        return ok(answer);
    }
    if (c.p1 == 0x30) {
        if (c.data.size() != 2) return status(BAD_ARGUMENT);
        return m_store.remove(word(c.data, 0)) ? ok() : status(NOT_FOUND);
    }
    return status(0x6A86);
}

Response GostApplet::attributes(const Command& c) {
    switch (c.p1) {
        case 0x40:
            if (c.data.size() != 2) return status(BAD_ARGUMENT);
            return listAttributes(word(c.data, 0));
        case 0x20:
            return getAttribute(c);
        case 0x30:
            return setAttribute(c);
        default:
            return status(0x6A86);
    }
}

Response GostApplet::listAttributes(u16 fid) const {
    const GostObject* object = m_store.find(fid);
    if (!object) return status(NOT_FOUND);
    bytes list;
    for (const auto& a : object->attributes) {
        // Only the content is dropped for an unreadable private object; its other attributes, the
        // private flag among them, are still listed.
        if (a.first == TAG_CONTENT && !mayRead(*object)) continue;
        list << static_cast<u8>(a.first >> 24) << static_cast<u8>(a.first >> 16)
             << static_cast<u8>(a.first >> 8) << static_cast<u8>(a.first);
        addWord(list, static_cast<u16>(a.second.size()));
        list << a.second;
    }
    return ok(list);
}

Response GostApplet::getAttribute(const Command& c) const {
    if (c.data.size() != 6) return status(BAD_ARGUMENT);
    const u16 fid = word(c.data, 0);
    const u32 tag = tagFrom(c.data, 2);
    const GostObject* object = m_store.find(fid);
    // An unreadable private object answers NOT_FOUND for every tag, not just its content.
    if (!object || !mayRead(*object)) return status(NOT_FOUND);
    const bytes* value = object->attribute(tag);
    if (!value) return status(NOT_FOUND);
    // A header of the FID, the tag high byte first and the value's length.
    bytes answer;
    addWord(answer, fid);
    answer << static_cast<u8>(tag >> 24) << static_cast<u8>(tag >> 16)
           << static_cast<u8>(tag >> 8) << static_cast<u8>(tag);
    addWord(answer, static_cast<u16>(value->size()));
    answer << *value;
    return ok(answer);
}

Response GostApplet::setAttribute(const Command& c) {
    // Only the applet's own forms: the data behind a one- or three-byte Lc, then one 00.
    const bytes& raw = c.raw;
    if (raw.size() < 5) return status(0x6700);
    // A zero fifth byte marks a three-byte Lc, any other a one-byte Lc. The whole APDU must be
    // header, Lc, data and one trailing 00: a short form with 10 data bytes is 16 bytes long.
    const std::size_t lcWidth = raw[4] == 0x00 ? 3 : 1;
    if (raw.size() != 4 + lcWidth + c.data.size() + 1 || raw.back() != 0x00) return status(0x6700);
    // Data is FID word, tag low byte first, length word and value; the length word must equal the
    // value's size. Shape errors come before the PIN check, which comes before the FID lookup.
    if (c.data.size() < 8 || word(c.data, 6) != c.data.size() - 8) return status(BAD_ARGUMENT);
    if (!m_user.verified()) return status(REFUSED);
    const u16 fid = word(c.data, 0);
    if (!m_store.find(fid)) return status(NOT_FOUND);
    if (!m_store.set(fid, tagFrom(c.data, 2), bytes(c.data.begin() + 8, c.data.end())))
        return status(NO_MEMORY);
    return ok();
}

Response GostApplet::random(const Command& c) {
    if (c.p1 != 0x40 || c.data.size() != 2) return status(BAD_ARGUMENT);
    // The requested count is the data's word; a count of 0 answers empty data without drawing
    // random bytes.
    bytes out(word(c.data, 0));
    if (!out.empty() && RAND_bytes(out.data(), static_cast<int>(out.size())) != 1)
        return status(0x6F00);
    return ok(out);
}

Response GostApplet::labelCommand(const Command& c) {
    if (c.p1 == 0x10) {
        if (c.data != bytes{0x01}) return status(BAD_ARGUMENT);
        // Its length, then the label padded with spaces.
        bytes answer;
        answer << static_cast<u8>(m_label.size()) << m_label;
        // The answer is always 33 bytes: the length byte and the label padded with spaces to 32.
        answer.resize(1 + LABEL_FIELD, 0x20);
        return ok(answer);
    }
    if (c.p1 == 0x20) {
        // Setting needs no PIN; empty data clears the label.
        if (c.data.size() > LABEL_FIELD) return status(BAD_ARGUMENT);
        m_label = c.data;
        return ok();
    }
    return status(0x6A86);
}

}  // namespace simcards
