// Command splitting on arbitrary bytes: it refuses with 0x6B00 exactly where a reading of its
// own, case by case, finds no command, and otherwise gives the header, the data and the Le
// that reading gives. A refusal leaves the Le as it was.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "libapdu.internal.h"

namespace {

void check(bool holds) {
    if (!holds) __builtin_trap();
}

struct Reading {
    bool refused = false;
    std::size_t dataStart = 0;
    std::size_t dataLength = 0;
    libapdu::u16 le = 0;
};

std::size_t word(const std::uint8_t* at) { return std::size_t{at[0]} << 8 | at[1]; }

// What follows the data: nothing, a one-byte Le, a two-byte Le, or 00 and a two-byte Le.
Reading trailer(const std::uint8_t* b, std::size_t n, std::size_t start, std::size_t length) {
    Reading r;
    if (start + length > n) {
        r.refused = true;
        return r;
    }
    r.dataStart = start;
    r.dataLength = length;
    const std::uint8_t* rest = b + start + length;
    switch (n - start - length) {
        case 0:
            break;
        case 1:
            r.le = rest[0];
            break;
        case 2:
            r.le = static_cast<libapdu::u16>(word(rest));
            break;
        case 3:
            r.refused = rest[0] != 0;
            r.le = static_cast<libapdu::u16>(word(rest + 1));
            break;
        default:
            r.refused = true;
    }
    return r;
}

// The command read by its length: the header alone; a header and one byte, which is Le; a
// non-zero byte 4, which is a one-byte Lc when more follows and Le when nothing does; 00 with
// fewer than two more bytes, which starts the Le behind an empty data field; 00 and two bytes,
// which are an extended Lc when more follows and Le when nothing does.
Reading readCommand(const std::uint8_t* b, std::size_t n) {
    Reading r;
    if (n < 4) {
        r.refused = true;
        return r;
    }
    if (n == 4) return r;
    if (b[4] != 0) {
        if (n == 5) {
            r.le = b[4];
            return r;
        }
        return trailer(b, n, 5, b[4]);
    }
    if (n < 7) return trailer(b, n, 4, 0);
    if (n == 7) {
        r.le = static_cast<libapdu::u16>(word(b + 5));
        return r;
    }
    return trailer(b, n, 7, word(b + 5));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    const libapdu::bytes capdu(input, input + size);
    // Stale contents show whether the outputs are replaced rather than appended to.
    libapdu::bytes header(3, 0xEE);
    libapdu::bytes data(5, 0xEE);
    const libapdu::u16 STALE_LE = 0xEEEE;
    libapdu::u16 le = STALE_LE;
    const Reading expected = readCommand(input, size);
    try {
        libapdu::IAPDUDefinitions::parse_capdu(capdu, header, data, le);
    } catch (const libapdu::IException& e) {
        check(e.code() == 0x6B00);
        check(expected.refused);
        check(le == STALE_LE);
        return 0;
    }

    check(!expected.refused);
    check(header.size() == 4 && std::memcmp(header.data(), input, 4) == 0);
    check(data.size() == expected.dataLength);
    check(data.empty() || std::memcmp(data.data(), input + expected.dataStart, data.size()) == 0);
    check(le == expected.le);
    return 0;
}
