// Tag-length-value readers (SIMPLE-TLV and BER-TLV) and the BER-TLV builder.
//
// The readers are views into a buffer the caller owns and keeps alive; nothing is copied
// until asBytes. Every failure, a malformed or truncated element included, is thrown as the
// plain int 0: callers that treat a missing element as normal catch it themselves.
#pragma once

#include <cstddef>

#include "libapdu.h"

// SIMPLE-TLV: one tag byte (neither 00 nor FF, which are fillers), then a length byte of
// 00..FE, or FF followed by a two-byte length.
class CTLV {
public:
    // Root view over a whole sequence of elements; tag 0.
    CTLV(const libapdu::u8* data, std::size_t length);
    // The element whose header starts at `element`. Nothing bounds it: only for callers who
    // know the element is whole.
    explicit CTLV(const libapdu::u8* element);
    // The element at `element`, which must end, header and value, by `limit`.
    CTLV(const libapdu::u8* element, const libapdu::u8* limit);

    // The first element with `tag` in this view's value, or the first one behind `after`
    // (an element found earlier in this view, to reach the next of the same tag).
    CTLV getChild(libapdu::u32 tag, const CTLV* after = nullptr) const;

    libapdu::bytes asBytes() const;
    libapdu::u32 asNumber() const;

    const libapdu::u8* begin() const { return m_begin; }
    const libapdu::u8* end() const { return m_begin + m_size; }
    std::size_t size() const { return m_size; }
    libapdu::u32 tag() const { return m_tag; }

    // The first min(n, 4) bytes, high byte first.
    static libapdu::u32 getle(const libapdu::u8* p, std::size_t n);

    // What the header of the element at `element` says, for a caller that takes a value cut
    // short by `limit` as far as it goes: the header itself must end by `limit`.
    struct Header {
        libapdu::u32 tag;
        const libapdu::u8* value;
        std::size_t claimed;  // the value's length as the header gives it
    };
    static Header header(const libapdu::u8* element, const libapdu::u8* limit);

private:
    static Header readHeader(const libapdu::u8* p, std::size_t available);
    void parse(const libapdu::u8* p, std::size_t available);

    const libapdu::u8* m_begin;
    std::size_t m_size;
    libapdu::u32 m_tag;
};

// BER-TLV with tags of up to three bytes, packed first byte lowest (1F 2A is 0x2A1F), and
// definite lengths of up to four length bytes.
class CBERTLV {
public:
    // Root view over a whole sequence of elements; constructed, tag 0.
    CBERTLV(const libapdu::u8* data, std::size_t length);
    // The element whose header starts at `element`. Nothing bounds it: only for callers who
    // know the element is whole.
    explicit CBERTLV(const libapdu::u8* element);
    // The element at `element`, which must end, header and value, by `limit`.
    CBERTLV(const libapdu::u8* element, const libapdu::u8* limit);

    // As CTLV::getChild; a primitive element has no children and throws 0.
    CBERTLV getChild(libapdu::u32 tag, const CBERTLV* after = nullptr) const;

    libapdu::bytes asBytes() const;
    libapdu::u32 asNumber() const;

    const libapdu::u8* begin() const { return m_begin; }
    const libapdu::u8* end() const { return m_begin + m_size; }
    std::size_t size() const { return m_size; }
    libapdu::u32 tag() const { return m_tag; }

    // The first min(n, 4) bytes, high byte first.
    static libapdu::u32 getle(const libapdu::u8* p, std::size_t n);

private:
    void parse(const libapdu::u8* p, std::size_t available);

    const libapdu::u8* m_begin;
    std::size_t m_size;
    bool m_constructed;
    libapdu::u32 m_tag;
};

// One BER-TLV element with a one-byte tag, built child by child and written in the shortest
// definite length form.
class TagValue {
public:
    TagValue();
    TagValue(libapdu::u8 tag, libapdu::u8 b);
    TagValue(libapdu::u8 tag, libapdu::bytes value);

    // Tag, length, value. A value above 65535 bytes throws std::runtime_error.
    libapdu::bytes Format() const;
    // Adds the child's encoding behind this element's value; unchanged if the child throws.
    void Append(TagValue child);

private:
    libapdu::u8 m_tag;
    libapdu::bytes m_value;
};
