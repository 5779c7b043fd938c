// Reading one item out of a GET DATA answer of the Java-family applets: the answer data is a
// list of SIMPLE-TLV elements, some of which hold further elements.
#pragma once

#include <initializer_list>

#include "libapdu.h"

namespace libapdu {

// The value of the element reached by following `tags` from the top level of the answer
// data (the answer less its status word), each one looked for inside the value of the one
// before; the first element with a tag wins. A missing element, or malformed data on the
// way to it, raises 0x6281.
bytes getDataElement(const bytes& answer, std::initializer_list<u8> tags);

// The element's value read as a big-endian number of its first four bytes at most.
u32 getDataNumber(const bytes& answer, std::initializer_list<u8> tags);

}  // namespace libapdu
