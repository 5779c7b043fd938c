/*
 * Serialises a Response as its data followed by SW1 and SW2, and tells which status words mean
 * success.
 */
#include "cards/response.h"

namespace simcards {

using libapdu::operator<<;

libapdu::bytes toAnswer(const Response& r) {
    libapdu::bytes out;
    out << r.data << static_cast<libapdu::u8>(r.sw >> 8) << static_cast<libapdu::u8>(r.sw & 0xFF);
    return out;
}

// Any 61xx word counts as success, not only 9000.
bool isSuccess(libapdu::u16 sw) { return sw == 0x9000 || (sw >> 8) == 0x61; }

}  // namespace simcards
