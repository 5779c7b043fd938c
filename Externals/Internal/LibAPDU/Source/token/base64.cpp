// Base64 text (RFC 4648, with = padding and no line breaks) and byte reversal.
#include <algorithm>

#include "libapdu.helper.h"

namespace libapdu {

// The RFC 4648 alphabet; the position of a character is its 6-bit value.
static const std::string base64_chars =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    "abcdefghijklmnopqrstuvwxyz"
    "0123456789+/";

// Plain ASCII ranges: a byte above 7F is never a base64 character, whatever the locale.
static bool is_base64(u8 c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '+' || c == '/';
}

static u8 sextet(u8 c) { return static_cast<u8>(base64_chars.find(static_cast<char>(c))); }

std::string base64_encode(const bytes& data) {
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        const u32 group = static_cast<u32>(data[i]) << 16 | static_cast<u32>(data[i + 1]) << 8 |
                          data[i + 2];
        for (int shift = 18; shift >= 0; shift -= 6)
            out.push_back(base64_chars[(group >> shift) & 0x3F]);
    }
    const std::size_t rest = data.size() - i;
    if (rest > 0) {
        u32 group = static_cast<u32>(data[i]) << 16;
        if (rest == 2) group |= static_cast<u32>(data[i + 1]) << 8;
        // One byte carries 12 bits into two characters, two bytes 18 bits into three.
        out.push_back(base64_chars[(group >> 18) & 0x3F]);
        out.push_back(base64_chars[(group >> 12) & 0x3F]);
        out.push_back(rest == 2 ? base64_chars[(group >> 6) & 0x3F] : '=');
        out.push_back('=');
    }
    return out;
}

bytes base64_decode(const std::string& text) {
    bytes out;
    // One buffer for the whole result: a decoded secret leaves no copies behind in memory
    // that growing would free.
    out.reserve(text.size() / 4 * 3 + 2);
    u8 quad[4] = {0, 0, 0, 0};
    std::size_t held = 0;
    for (char ch : text) {
        const u8 c = static_cast<u8>(ch);
        // Padding, a line break or any other stray byte ends the text.
        if (c == '=' || !is_base64(c)) break;
        quad[held++] = sextet(c);
        if (held == 4) {
            out << static_cast<u8>(quad[0] << 2 | quad[1] >> 4)
                << static_cast<u8>(quad[1] << 4 | quad[2] >> 2)
                << static_cast<u8>(quad[2] << 6 | quad[3]);
            held = 0;
        }
    }
    // A single leftover character holds fewer than eight bits and gives nothing.
    if (held >= 2) out << static_cast<u8>(quad[0] << 2 | quad[1] >> 4);
    if (held == 3) out << static_cast<u8>(quad[1] << 4 | quad[2] >> 2);
    return out;
}

void reverseBuf(bytes& data) { std::reverse(data.begin(), data.end()); }

}  // namespace libapdu
