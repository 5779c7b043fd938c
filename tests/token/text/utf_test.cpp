/*
 * Checks the IConv conversions between wide strings of UTF-16 code units and UTF-8 byte strings,
 * and the byte-for-byte mapping between byte vectors and narrow strings. One table of pairs drives
 * both directions, so every entry must be valid both ways. The wide side is built from unsigned
 * units, and the UTF-8 side from hex text turned into a std::string. Errors are observed through
 * testing_support::raised, which must report 0x6281 for both unpaired surrogates and malformed
 * UTF-8.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libapdu.internal.h"
#include "support/raised.h"
#include "support/hex.h"

using libapdu::bytes;
using libapdu::IConv;
using testing_support::hex;

namespace {

// Builds a wide string with one element per listed unit, converting each unsigned value to wchar_t
// as it goes.
std::wstring wide(std::vector<unsigned> units) { return std::wstring(units.begin(), units.end()); }

// Turns spaced hex text into a std::string of exactly those bytes by way of bytes2str, so zero
// bytes stay inside the string.
std::string narrow(const char* hexText) { return IConv::bytes2str(hex(hexText)); }

// One row of the round-trip table: a trace label, the UTF-16 units, and the expected UTF-8 bytes
// as hex text.
struct Pair {
    const char* name;
    std::vector<unsigned> units;
    const char* utf8;
};

// Valid both ways.
const Pair PAIRS[] = {
    {"empty", {}, ""},
    {"ASCII", {0x31, 0x61}, "31 61"},
    {"zero element", {0x41, 0x00, 0x42}, "41 00 42"},
    {"two-byte", {0x00E9}, "C3 A9"},
    {"last two-byte", {0x07FF}, "DF BF"},
    {"three-byte", {0x20AC}, "E2 82 AC"},
    {"below the surrogates", {0xD7FF}, "ED 9F BF"},
    {"above the surrogates", {0xE000}, "EE 80 80"},
    {"last of the plane", {0xFFFF}, "EF BF BF"},
    {"first supplementary", {0xD800, 0xDC00}, "F0 90 80 80"},
    {"supplementary", {0xD83D, 0xDE00}, "F0 9F 98 80"},
    {"last code point", {0xDBFF, 0xDFFF}, "F4 8F BF BF"},
    {"mixed", {0x41, 0xD83D, 0xDE00, 0x0414, 0x42}, "41 F0 9F 98 80 D0 94 42"},
};

}  // namespace

// SCOPED_TRACE names the failing row, because all rows share one EXPECT line.
TEST(Utf, WideToUtf8) {
    for (const Pair& p : PAIRS) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(IConv::wchar2utf8(wide(p.units)), narrow(p.utf8));
    }
}

TEST(Utf, Utf8ToWide) {
    for (const Pair& p : PAIRS) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(IConv::utf82wchar(narrow(p.utf8)), wide(p.units));
    }
}

// Only the low 16 bits of an element count. 0x10041 keeps 0x0041 and encodes as "A". 0x1D83D
// becomes the high surrogate 0xD83D, which pairs with 0xDE00 into F0 9F 98 80.
TEST(Utf, WideElementsCountOnlyTheirLow16Bits) {
    EXPECT_EQ(IConv::wchar2utf8(wide({0x10041})), "A");
    EXPECT_EQ(IConv::wchar2utf8(wide({0x1D83D, 0xDE00})), narrow("F0 9F 98 80"));
}

// The cases cover a lone high or low surrogate, a high surrogate followed by a plain unit or by
// another high one, a reversed pair, and a high surrogate as the last unit.
TEST(Utf, UnpairedSurrogatesRaise6281) {
    const std::vector<unsigned> cases[] = {
        {0xD800}, {0xDC00}, {0xDFFF}, {0xD800, 0x0041}, {0x0041, 0xDE00},
        {0xD83D, 0xD83D}, {0xDE00, 0xD83D}, {0x41, 0x42, 0xDBFF},
    };
    for (const auto& units : cases) {
        SCOPED_TRACE(units.size());
        EXPECT_EQ(testing_support::raised([&] { IConv::wchar2utf8(wide(units)); }), 0x6281);
    }
}

TEST(Utf, MalformedUtf8Raises6281) {
    const char* cases[] = {
        "C3",           // truncated two-byte sequence
        "E2 82",        // truncated three-byte sequence
        "F0 9F 98",     // truncated four-byte sequence
        "41 C3",        // truncated at the end of valid text
        "80",           // lone continuation byte
        "C3 41",        // lead byte without its continuation
        "C0 80",        // overlong zero
        "E0 80 AF",     // overlong slash
        "ED A0 80",     // an encoded surrogate
        "F4 90 80 80",  // above U+10FFFF
        "F8 88 80 80 80",
        "FF",
        "FE",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(testing_support::raised([&] { IConv::utf82wchar(narrow(text)); }), 0x6281);
    }
}

// Samples code points across all planes by stepping 0x3F1 from 1 up to 0x10FFFF, which gives about
// 1100 values. Values in the surrogate range are skipped, since encoding them alone must fail.
TEST(Utf, EveryPlaneRoundTrips) {
    std::wstring all;
    for (unsigned cp = 1; cp <= 0x10FFFF; cp += 0x3F1) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        if (cp > 0xFFFF) {
            // Splits a supplementary code point into a pair. For 0x1F600, cp - 0x10000 is 0xF600,
            // so the high unit is 0xD800 + 0x3D = 0xD83D and the low unit is 0xDC00 + 0x200 =
            // 0xDE00, as in the "supplementary" row.
            all.push_back(static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10)));
            all.push_back(static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            all.push_back(static_cast<wchar_t>(cp));
        }
    }
    EXPECT_EQ(IConv::utf82wchar(IConv::wchar2utf8(all)), all);
}

// Zero bytes and bytes above 0x7F both pass through unchanged: the string keeps all 6 bytes, and
// str2bytes gives back the same vector.
TEST(Utf, BytesAndNarrowTextKeepEveryByte) {
    const bytes data = hex("00 41 00 FF 80 00");
    const std::string text = IConv::bytes2str(data);
    EXPECT_EQ(text.size(), 6u);
    EXPECT_EQ(IConv::str2bytes(text), data);
    EXPECT_EQ(IConv::str2bytes(""), bytes());
}
