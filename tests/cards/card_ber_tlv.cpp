/*
 * Parses, searches and builds BER-TLV sequences with single-byte tags and lengths of at most two
 * bytes. parseBerTlv reads one flat level of elements and does not descend into constructed
 * values. findBerTlv returns the first element with a tag. appendBerTlv writes the shortest length
 * form.
 */
#include "cards/card_ber_tlv.h"

#include <stdexcept>

namespace simcards {

using libapdu::bytes;
using libapdu::u8;

bool parseBerTlv(const bytes& data, std::vector<BerTlv>& elements) {
    // Cleared first. After a false return it may still hold the elements read before the bad one.
    elements.clear();
    std::size_t at = 0;
    while (at < data.size()) {
        BerTlv e;
        e.tag = data[at++];
        // Multi-byte tags never occur in these templates.
        if ((e.tag & 0x1F) == 0x1F || at >= data.size()) return false;
        std::size_t length = data[at++];
        // Only 81 and 82 are accepted; 80 and 83 or more fail. For example, 82 01 00 gives a
        // length of 256.
        if (length & 0x80) {
            const std::size_t lengthBytes = length & 0x7F;
            if (lengthBytes == 0 || lengthBytes > 2 || data.size() - at < lengthBytes) return false;
            length = 0;
            for (std::size_t i = 0; i < lengthBytes; ++i) length = length << 8 | data[at++];
        }
        // at never exceeds the size here, so the difference is the count of bytes left.
        if (data.size() - at < length) return false;
        const auto first = data.begin() + static_cast<std::ptrdiff_t>(at);
        e.value.assign(first, first + static_cast<std::ptrdiff_t>(length));
        elements.push_back(std::move(e));
        at += length;
    }
    return true;
}

const BerTlv* findBerTlv(const std::vector<BerTlv>& elements, u8 tag) {
    for (const BerTlv& e : elements)
        if (e.tag == tag) return &e;
    return nullptr;
}

void appendBerTlv(bytes& out, u8 tag, const bytes& value) {
    const std::size_t n = value.size();
    // Values over 65535 throw rather than being cut to two length bytes.
    if (n > 0xFFFF) throw std::invalid_argument("card: BER-TLV value too long");
    out.push_back(tag);
    // Up to 7F the length is one byte. From 80 to FF it is 81 n, and from 100 up it is 82 hi lo:
    // 300 gives 82 01 2C.
    if (n >= 0x80) {
        if (n > 0xFF) {
            out.push_back(0x82);
            out.push_back(static_cast<u8>(n >> 8));
        } else {
            out.push_back(0x81);
        }
    }
    out.push_back(static_cast<u8>(n & 0xFF));
    out.insert(out.end(), value.begin(), value.end());
}

}  // namespace simcards
