/*
 * Parses and writes SIMPLE-TLV. The parser walks the data from the start, records each element's
 * offset so that callers can recover its raw bytes, and fails the whole parse on the first bad
 * element.
 */
#include "cards/sm_card_tlv.h"

namespace simcards {

using libapdu::bytes;

bool parseSimpleTlv(const bytes& data, std::vector<SimpleTlv>& elements) {
    elements.clear();
    std::size_t at = 0;
    while (at < data.size()) {
        SimpleTlv e;
        e.offset = at;
        e.tag = data[at];
        // Tags 00 and FF are rejected, as is a tag with no length byte after it.
        if (e.tag == 0x00 || e.tag == 0xFF || data.size() - at < 2) return false;
        std::size_t length = data[at + 1];
        std::size_t header = 2;
        // A first length byte of FF introduces a two-byte big-endian length: FF 01 2C means 300
        // bytes.
        if (length == 0xFF) {
            if (data.size() - at < 4) return false;
            length = static_cast<std::size_t>(data[at + 2]) << 8 | data[at + 3];
            header = 4;
        }
        // The header bytes are already known to be present, so `data.size() - at - header` cannot
        // go below zero.
        if (data.size() - at - header < length) return false;
        const auto first = data.begin() + static_cast<std::ptrdiff_t>(at + header);
        e.value.assign(first, first + static_cast<std::ptrdiff_t>(length));
        elements.push_back(std::move(e));
        at += header + length;
    }
    return true;
}

// This is a linear search, so for a repeated tag only the first element is returned.
const SimpleTlv* findTlv(const std::vector<SimpleTlv>& elements, libapdu::u8 tag) {
    for (const SimpleTlv& e : elements)
        if (e.tag == tag) return &e;
    return nullptr;
}

void appendSimpleTlv(bytes& out, libapdu::u8 tag, const bytes& value) {
    out.push_back(tag);
    // FE is the largest short length, because FF marks the long form: a 255-byte value is written
    // FF 00 FF.
    if (value.size() < 0xFF) {
        out.push_back(static_cast<libapdu::u8>(value.size()));
    } else {
        out.push_back(0xFF);
        out.push_back(static_cast<libapdu::u8>(value.size() >> 8));
        out.push_back(static_cast<libapdu::u8>(value.size() & 0xFF));
    }
    out.insert(out.end(), value.begin(), value.end());
}

}  // namespace simcards
