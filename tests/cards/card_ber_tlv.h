// BER-TLV as the simulated cards read and write their templates: one-byte tags and definite
// lengths of up to two length bytes (short form, 81 L, 82 H L).
#pragma once

#include <vector>

#include "libapdu.h"

namespace simcards {

struct BerTlv {
    libapdu::u8 tag = 0;
    libapdu::bytes value;
};

// Splits the whole data into elements of one level; false when any element is malformed
// or runs past the end of the data.
bool parseBerTlv(const libapdu::bytes& data, std::vector<BerTlv>& elements);

// The first element with the tag, or null.
const BerTlv* findBerTlv(const std::vector<BerTlv>& elements, libapdu::u8 tag);

// Tag, the shortest length form, value. A value longer than 65535 bytes throws
// std::invalid_argument.
void appendBerTlv(libapdu::bytes& out, libapdu::u8 tag, const libapdu::bytes& value);

}  // namespace simcards
