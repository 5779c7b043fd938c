// Conversions of vlong to and from bytes and text.
#include <cstdio>
#include <cstring>

#include "vlong.h"

// The output is zeroed first, so a too short buffer comes back all zeros. size() counts whole
// units, so 0x0102 takes four bytes: six output bytes become 00 00 00 00 01 02. Byte i, counted
// from the low end, goes i places in from the end.
void vlong::to_hex(unsigned char* output, unsigned length) const {
    if (!output) return;
    std::memset(output, 0, length);
    const unsigned bytes = size();
    if (length < bytes) return;
    unsigned char* end = output + length;
    for (unsigned i = 0; i < bytes; ++i)
        end[-1 - static_cast<int>(i)] =
            static_cast<unsigned char>(value->get(i / 4) >> (8 * (i % 4)));
}

vlong vlong::from_hex(const unsigned char* bytes, unsigned length) { return vlong(bytes, length); }

unsigned vlong::char2hex(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
    return 0;
}

// Each shift by 4 clears the low digit for the next one, so "1F" goes 0, 0x1, 0x1F.
vlong vlong::from_ascii(const char* text) {
    vlong result;
    if (!text) return result;
    result.docopy();
    for (const char* p = text; *p; ++p) {
        result.value->shl(4);
        const unsigned digit = char2hex(*p);
        result.value->set(0, result.value->get(0) | digit);
    }
    return result;
}

// The buffer starts zeroed, so bytes past the text stay 0: "AB" with length 4 reads 0x41420000. A
// length of 0 still allocates one byte.
vlong vlong::from_str(const char* text, unsigned length) {
    unsigned char* buffer = new unsigned char[length > 0 ? length : 1]();
    const std::size_t textLength = text ? std::strlen(text) : 0;
    std::memcpy(buffer, text ? text : "", textLength < length ? textLength : length);
    vlong result(buffer, length);
    delete[] buffer;
    return result;
}

void vlong::reverse(unsigned char* bytes, unsigned length) {
    if (!bytes) return;
    for (unsigned i = 0, j = length; i + 1 < j; ++i, --j) {
        const unsigned char t = bytes[i];
        bytes[i] = bytes[j - 1];
        bytes[j - 1] = t;
    }
}

// Zero has no units, so it prints just the suffix.
void vlong::print(const char* suffix) const {
    if (is_neg()) std::fputs("-", stdout);
    for (unsigned i = value->count(); i-- > 0;)
        std::printf("%08X", static_cast<unsigned>(value->get(i)));
    std::fputs(suffix ? suffix : "", stdout);
}
