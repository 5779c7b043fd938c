// SIMPLE-TLV as the simulated cards read and write their secure-messaging objects: one tag
// byte, a length byte below FF or FF and two length bytes, the value.
#pragma once

#include <vector>

#include "libapdu.h"

namespace simcards {

struct SimpleTlv {
    libapdu::u8 tag = 0;
    // Where the element's header starts within the parsed data.
    std::size_t offset = 0;
    libapdu::bytes value;
};

// Splits the whole data into elements; false when any element is malformed or runs past
// the end of the data.
bool parseSimpleTlv(const libapdu::bytes& data, std::vector<SimpleTlv>& elements);

// The first element with the tag, or null.
const SimpleTlv* findTlv(const std::vector<SimpleTlv>& elements, libapdu::u8 tag);

void appendSimpleTlv(libapdu::bytes& out, libapdu::u8 tag, const libapdu::bytes& value);

}  // namespace simcards
