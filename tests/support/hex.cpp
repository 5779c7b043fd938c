/*
 * Converts between hexadecimal text and byte vectors, and builds byte vectors from parts, from
 * runs of one byte and from plain text.
 */
#include "support/hex.h"

#include <cctype>
#include <stdexcept>

namespace testing_support {

libapdu::bytes hex(const std::string& text) {
    libapdu::bytes out;
    // high holds the first digit of a byte that is still waiting for its second digit, or -1 when
    // no digit is pending.
    int high = -1;
    for (char c : text) {
        // Blanks are skipped even between the two digits of a byte, so "0 A" gives 0x0A.
        if (std::isspace(static_cast<unsigned char>(c))) continue;
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            throw std::invalid_argument("not a hex digit in \"" + text + "\"");
        // A letter's value is its lower-case offset from 'a' plus 10, so 'F' gives 15.
        const int v = std::isdigit(static_cast<unsigned char>(c))
                          ? c - '0'
                          : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<libapdu::u8>(high << 4 | v));
            high = -1;
        }
    }
    // A pending digit left at the end means the count of digits was odd: "0A4" is refused.
    if (high >= 0) throw std::invalid_argument("odd number of hex digits in \"" + text + "\"");
    return out;
}

std::string toHex(const libapdu::bytes& data) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < data.size(); ++i) {
        // Bytes are written as upper-case pairs separated by single spaces, with no trailing
        // space. Empty data gives the empty string.
        if (i) out.push_back(' ');
        out.push_back(digits[data[i] >> 4]);
        out.push_back(digits[data[i] & 0xF]);
    }
    return out;
}

libapdu::bytes join(std::initializer_list<libapdu::bytes> parts) {
    libapdu::bytes out;
    for (const libapdu::bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

libapdu::bytes repeat(libapdu::u8 value, std::size_t n) { return libapdu::bytes(n, value); }

libapdu::bytes bytesOf(const std::string& text) { return libapdu::bytes(text.begin(), text.end()); }

}  // namespace testing_support
