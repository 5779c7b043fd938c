// Base64 decoding of arbitrary text never fails, and what it decodes encodes and decodes
// back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "libapdu.helper.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const libapdu::bytes decoded = libapdu::base64_decode(text);
    if (decoded.size() > size / 4 * 3 + 2) __builtin_trap();

    const std::string encoded = libapdu::base64_encode(decoded);
    if (encoded.size() != (decoded.size() + 2) / 3 * 4) __builtin_trap();
    if (libapdu::base64_decode(encoded) != decoded) __builtin_trap();

    const libapdu::bytes raw(data, data + size);
    if (libapdu::base64_decode(libapdu::base64_encode(raw)) != raw) __builtin_trap();
    return 0;
}
