/*
 * Turns logical paths into the 16-byte DF names that spell them and back again, and gives new
 * object files of the private and public directories their ASCII names. dfNameOf and logicalPathOf
 * read the same layout in opposite directions: two bytes per identifier, low byte first.
 * objectFileName looks only at the two bytes of the file identifier and at the directory the file
 * goes in.
 */
#include "appfs/vuvizoduv_names.h"

#include <cstdio>

#include "appfs/fs_vuvizoduv.h"

namespace libapdu {
namespace vuvizoduv {

namespace {

// Low bytes that name an object file, and the offset of the second range.
constexpr u8 FIRST_RANGE_END = 0x1D;
constexpr u8 SECOND_RANGE_START = 0x20;
constexpr u8 SECOND_RANGE_END = 0x3D;

constexpr u8 PRIVATE_FILES = 0x02;
constexpr u8 PUBLIC_FILES = 0x84;

// Gives the prefix followed by the printed number, leaving out both strings' terminating zeros;
// the numbers passed here are at most 1D, so the 8-byte buffer always has room.
bytes ascii(const char* prefix, const char* format, unsigned number) {
    char digits[8];
    std::snprintf(digits, sizeof digits, format, number);
    bytes name;
    for (const char* c = prefix; *c; ++c) name << static_cast<u8>(*c);
    for (const char* c = digits; *c; ++c) name << static_cast<u8>(*c);
    return name;
}

}  // namespace

bytes dfNameOf(const path& logical) {
    if (logical.size() > MAX_LOGICAL_DEPTH) Raise(0x6B00);
    bytes name;
    // Example: {1234, 0001} gives 34 12 01 00, and the resize then adds twelve 00 bytes.
    for (u16 fid : logical) name << static_cast<u8>(fid & 0xFF) << static_cast<u8>(fid >> 8);
    name.resize(DF_NAME_LENGTH, 0x00);
    return name;
}

path logicalPathOf(const u8* name, std::size_t length) {
    path logical;
    for (std::size_t i = 0; i < MAX_LOGICAL_DEPTH; ++i) {
        // Bytes past the given length read as 00 and bytes past the sixteenth are never read; the
        // padding identifiers this makes are dropped again below.
        const u8 low = 2 * i < length ? name[2 * i] : 0;
        const u8 high = 2 * i + 1 < length ? name[2 * i + 1] : 0;
        logical.push_back(static_cast<u16>(high << 8 | low));
    }
    while (!logical.empty() && logical.back() == 0x0000) logical.pop_back();
    return logical;
}

bytes objectFileName(const path& directory, u16 fid) {
    const u8 high = static_cast<u8>(fid >> 8);
    const u8 low = static_cast<u8>(fid & 0xFF);
    const bool first = low <= FIRST_RANGE_END;
    const bool second = low >= SECOND_RANGE_START && low <= SECOND_RANGE_END;
    if (!first && !second) return bytes();
    // Example: 0225 in the private directory falls in the second range, number 25 − 20 = 5, name
    // "kss5"; 840A in the public directory falls in the first, name "kxc0a".
    const unsigned number = first ? low : low - SECOND_RANGE_START;
    if (directory == CFSVuvizoduv::PRIVATE_DIR && high == PRIVATE_FILES)
        return ascii(first ? "kxs" : "kss", "%x", number);
    if (directory == CFSVuvizoduv::PUBLIC_DIR && high == PUBLIC_FILES)
        return ascii(first ? "kxc" : "ksc", "%02x", number);
    return bytes();
}

}  // namespace vuvizoduv
}  // namespace libapdu
