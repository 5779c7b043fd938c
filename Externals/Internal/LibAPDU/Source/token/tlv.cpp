// Tag-length-value readers and builder.
//
// Lengths come from the card, so every element is held to the value that encloses it: a
// header or value that would reach past it throws 0 instead of being read.
#include "tlv.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <utility>

#include "libapdu.internal.h"

using libapdu::bytes;
using libapdu::u32;
using libapdu::u8;
using libapdu::operator<<;

namespace {

// Elements built from a bare pointer have no known end.
const std::size_t UNBOUNDED = std::numeric_limits<std::size_t>::max();

// Bytes from `element` up to `limit`; a limit before the element cannot hold it.
std::size_t available(const u8* element, const u8* limit) {
    if (std::less<const u8*>()(limit, element)) throw 0;
    return static_cast<std::size_t>(limit - element);
}

// An earlier child only makes sense as a position inside the value being scanned.
const u8* resumeAt(const u8* childEnd, const u8* begin, const u8* end) {
    std::less<const u8*> before;
    if (before(childEnd, begin) || before(end, childEnd)) throw 0;
    return childEnd;
}

// The first element with `tag` in [begin, stop), scanning from the start or from behind an
// earlier child; each element is bounded by `stop`, the end of the enclosing value.
template <typename Reader>
Reader findChild(const u8* begin, const u8* stop, u32 tag, const Reader* after) {
    const u8* p = after ? resumeAt(after->end(), begin, stop) : begin;
    while (p != stop) {
        Reader element(p, stop);
        if (element.tag() == tag) return element;
        p = element.end();
    }
    throw 0;
}

u32 highByteFirst(const u8* p, std::size_t n) {
    u32 v = 0;
    for (std::size_t i = 0; i < n && i < 4; ++i) v = (v << 8) | p[i];
    return v;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// SIMPLE-TLV

CTLV::CTLV(const u8* data, std::size_t length) : m_begin(data), m_size(length), m_tag(0) {}

CTLV::CTLV(const u8* element) { parse(element, UNBOUNDED); }

CTLV::CTLV(const u8* element, const u8* limit) { parse(element, available(element, limit)); }

CTLV::Header CTLV::readHeader(const u8* p, std::size_t avail) {
    if (avail < 2) throw 0;
    // 00 and FF pad files and answers; they never start an element.
    if (p[0] == 0x00 || p[0] == 0xFF) throw 0;
    if (p[1] != 0xFF) return Header{p[0], p + 2, p[1]};
    if (avail < 4) throw 0;
    return Header{p[0], p + 4, static_cast<std::size_t>(p[2]) << 8 | p[3]};
}

CTLV::Header CTLV::header(const u8* element, const u8* limit) {
    return readHeader(element, available(element, limit));
}

void CTLV::parse(const u8* p, std::size_t avail) {
    const Header h = readHeader(p, avail);
    if (h.claimed > avail - static_cast<std::size_t>(h.value - p)) throw 0;
    m_tag = h.tag;
    m_begin = h.value;
    m_size = h.claimed;
}

CTLV CTLV::getChild(u32 tag, const CTLV* after) const {
    return findChild(m_begin, end(), tag, after);
}

bytes CTLV::asBytes() const { return bytes(m_begin, end()); }

u32 CTLV::asNumber() const { return getle(m_begin, m_size); }

u32 CTLV::getle(const u8* p, std::size_t n) { return highByteFirst(p, n); }

// ---------------------------------------------------------------------------------------
// BER-TLV

CBERTLV::CBERTLV(const u8* data, std::size_t length)
    : m_begin(data), m_size(length), m_constructed(true), m_tag(0) {}

CBERTLV::CBERTLV(const u8* element) { parse(element, UNBOUNDED); }

CBERTLV::CBERTLV(const u8* element, const u8* limit) {
    parse(element, available(element, limit));
}

void CBERTLV::parse(const u8* p, std::size_t avail) {
    std::size_t at = 0;
    auto next = [&]() -> u8 {
        if (at >= avail) throw 0;
        return p[at++];
    };

    const u8 first = next();
    u32 tag = first;
    // Only 1F opens a multi-byte tag; 5F, 7F, 9F, BF, DF and FF are read as one-byte tags.
    if (first == 0x1F) {
        const u8 second = next();
        if (second == 0x00 || second == 0x80 || second == 0x1E) throw 0;
        tag |= static_cast<u32>(second) << 8;
        if (second & 0x80) {
            const u8 third = next();
            if (third & 0x80) throw 0;
            tag |= static_cast<u32>(third) << 16;
        }
    }

    const u8 lengthByte = next();
    std::size_t size = lengthByte;
    if (lengthByte & 0x80) {
        // 80 is the indefinite form; more than four length bytes never fit a card answer.
        if (lengthByte == 0x80 || lengthByte >= 0x85) throw 0;
        size = 0;
        for (int i = 0; i < (lengthByte & 0x7F); ++i) size = (size << 8) | next();
    }
    if (size > avail - at) throw 0;

    m_begin = p + at;
    m_size = size;
    m_constructed = (first & 0x20) != 0;
    m_tag = tag;
}

CBERTLV CBERTLV::getChild(u32 tag, const CBERTLV* after) const {
    if (!m_constructed) throw 0;
    return findChild(m_begin, end(), tag, after);
}

bytes CBERTLV::asBytes() const { return bytes(m_begin, end()); }

u32 CBERTLV::asNumber() const { return getle(m_begin, m_size); }

u32 CBERTLV::getle(const u8* p, std::size_t n) { return highByteFirst(p, n); }

// ---------------------------------------------------------------------------------------
// BER-TLV builder

TagValue::TagValue() : m_tag(0) {}

TagValue::TagValue(u8 tag, u8 b) : m_tag(tag), m_value(1, b) {}

TagValue::TagValue(u8 tag, bytes value) : m_tag(tag), m_value(std::move(value)) {}

bytes TagValue::Format() const {
    const std::size_t n = m_value.size();
    bytes out;
    out << m_tag;
    if (n < 0x80) {
        out << static_cast<u8>(n);
    } else if (n <= 0xFF) {
        out << static_cast<u8>(0x81) << static_cast<u8>(n);
    } else if (n <= 0xFFFF) {
        out << static_cast<u8>(0x82);
        libapdu::IAPDUDefinitions::add_w(out, static_cast<libapdu::u16>(n));
    } else {
        throw std::runtime_error("data field exceeds tag maximum length");
    }
    out << m_value;
    return out;
}

void TagValue::Append(TagValue child) {
    const bytes encoded = child.Format();
    m_value << encoded;
}
