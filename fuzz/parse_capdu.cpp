// Command splitting on arbitrary bytes: it either refuses with 0x6B00 or gives a header,
// data and Le that lie within the command it was handed.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "libapdu.internal.h"

namespace {

void check(bool holds) {
    if (!holds) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    const libapdu::bytes capdu(input, input + size);
    // Stale contents show whether the outputs are replaced rather than appended to.
    libapdu::bytes header(3, 0xEE);
    libapdu::bytes data(5, 0xEE);
    libapdu::u16 le = 0;
    try {
        libapdu::IAPDUDefinitions::parse_capdu(capdu, header, data, le);
    } catch (const libapdu::IException& e) {
        check(e.code() == 0x6B00);
        return 0;
    }

    check(size >= 4);
    check(header.size() == 4 && std::memcmp(header.data(), input, 4) == 0);
    check(data.size() <= size - 4);
    if (!data.empty()) {
        // Data follows a one-byte Lc or a three-byte one, and the Lc names its length.
        const bool shortForm = input[4] != 0;
        const std::size_t start = shortForm ? 5 : 7;
        const std::size_t lc = shortForm ? input[4] : (std::size_t{input[5]} << 8) | input[6];
        check(data.size() == lc && start + lc <= size);
        check(std::memcmp(data.data(), input + start, lc) == 0);
        // At most a three-byte Le after the data.
        check(size - start - lc <= 3);
    }
    return 0;
}
