/*
 * Tests IConvert's conversions between wide text, narrow text and card bytes under the locale and
 * UTF-8 selectors. Writing toward the card keeps zero elements, while reading from the card
 * decodes the whole buffer first and then cuts at the first zero. Malformed UTF-16 or UTF-8 raises
 * 0x6281, and an unknown selector raises 0xFACE before any conversion is tried.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "libapdu.internal.h"
#include "support/raised.h"
#include "support/hex.h"

using libapdu::bytes;
using libapdu::IConv;
using libapdu::IConvert;
using libapdu::u8;
using testing_support::hex;

// This binary runs under whatever locale the environment names; the locale-encoding cases
// here stay within ASCII, which every locale encodes alike. tests/locale covers the rest.

namespace {

// These are the encoding selectors passed to every IConvert call; other values such as 0, 1 or 4
// are refused.
const u8 LOCALE = 2;
const u8 UTF8 = 3;

// Each value becomes one wchar_t, and the conversions read the elements as UTF-16 units, so a
// surrogate pair is given as two elements.
std::wstring wide(std::vector<unsigned> units) { return std::wstring(units.begin(), units.end()); }

}  // namespace

TEST(Convert, WideTextToBytes) {
    EXPECT_EQ(IConvert::wstring_to_bytes(wide({0x31, 0x61}), UTF8), hex("31 61"));
    EXPECT_EQ(IConvert::wstring_to_bytes(wide({0x31, 0x61}), LOCALE), hex("31 61"));
    EXPECT_EQ(IConvert::wstring_to_bytes(wide({0x00E9}), UTF8), hex("C3 A9"));
    // The pair D83D DE00 combines into one code point and so becomes a single four-byte UTF-8
    // sequence.
    EXPECT_EQ(IConvert::wstring_to_bytes(wide({0xD83D, 0xDE00}), UTF8), hex("F0 9F 98 80"));
    EXPECT_EQ(IConvert::wstring_to_bytes(wide({}), UTF8), bytes());
    // A zero element is text like any other on the way to the card.
    EXPECT_EQ(IConvert::wstring_to_bytes(wide({0x41, 0x00, 0x42}), UTF8), hex("41 00 42"));
    EXPECT_EQ(IConvert::wstring_to_bytes(wide({0x41, 0x00, 0x42}), LOCALE), hex("41 00 42"));
}

TEST(Convert, LoneSurrogateRaises6281UnderEitherEncoding) {
    for (u8 encoding : {LOCALE, UTF8}) {
        SCOPED_TRACE(encoding);
        // Both a high surrogate with nothing after it and a low surrogate with no high one before
        // it raise 0x6281.
        EXPECT_EQ(testing_support::raised([&] { IConvert::wstring_to_bytes(wide({0xD800}), encoding); }),
                  0x6281);
        EXPECT_EQ(testing_support::raised([&] { IConvert::wstring_to_bytes(wide({0x41, 0xDE00}), encoding); }),
                  0x6281);
    }
}

TEST(Convert, NarrowTextToBytes) {
    EXPECT_EQ(IConvert::string_to_bytes("ab", LOCALE), hex("61 62"));
    // The locale encoding hands the bytes over untouched, whatever they are.
    EXPECT_EQ(IConvert::string_to_bytes("a\xC3\xFF" "b", LOCALE), hex("61 C3 FF 62"));
    EXPECT_EQ(IConvert::string_to_bytes(std::string("a\0b", 3), LOCALE), hex("61 00 62"));
    EXPECT_EQ(IConvert::string_to_bytes("ab", UTF8), hex("61 62"));
}

TEST(Convert, BytesToWideText) {
    // Going back to wide text splits the four-byte sequence into the same two surrogate units.
    EXPECT_EQ(IConvert::bytes_to_wstring(hex("F0 9F 98 80"), UTF8), wide({0xD83D, 0xDE00}));
    // A lead byte with its continuation byte missing raises 0x6281.
    EXPECT_EQ(testing_support::raised([] { IConvert::bytes_to_wstring(hex("C3"), UTF8); }), 0x6281);
    EXPECT_EQ(IConvert::bytes_to_wstring(hex("41 42"), LOCALE), wide({0x41, 0x42}));
}

TEST(Convert, CardTextEndsAtTheFirstZero) {
    const bytes padded = hex("41 42 00 43");
    EXPECT_EQ(IConvert::bytes_to_wstring(padded, UTF8), wide({0x41, 0x42}));
    EXPECT_EQ(IConvert::bytes_to_wstring(padded, LOCALE), wide({0x41, 0x42}));
    EXPECT_EQ(IConvert::bytes_to_string(padded, UTF8), "AB");
    EXPECT_EQ(IConvert::bytes_to_string(padded, LOCALE), "AB");
    EXPECT_EQ(IConvert::bytes_to_string(hex("00 41"), LOCALE), "");
    // The locale path copies bytes before the zero unchanged, even C3 FF, which is not valid
    // UTF-8.
    EXPECT_EQ(IConvert::bytes_to_string(hex("C3 FF 00 41"), LOCALE), "\xC3\xFF");
    // Zero padding after the text is dropped, so a 4-byte field holding "A" reads back as one
    // character.
    EXPECT_EQ(IConvert::bytes_to_wstring(hex("41 00 00 00"), UTF8), wide({0x41}));
    EXPECT_EQ(IConvert::bytes_to_wstring(bytes(), UTF8), wide({}));
}

TEST(Convert, BytesAreConvertedWholeBeforeTheCut) {
    // The malformed byte lies behind the zero, yet the whole answer is decoded first.
    EXPECT_EQ(testing_support::raised([] { IConvert::bytes_to_wstring(hex("41 00 C3"), UTF8); }), 0x6281);
    EXPECT_EQ(testing_support::raised([] { IConvert::bytes_to_string(hex("41 00 C3"), UTF8); }), 0x6281);
}

TEST(Convert, UnknownSelectorRaisesFaceBeforeConverting) {
    // Inputs that would fail to convert show the selector is checked first.
    const std::wstring lone = wide({0xD800});
    const bytes truncated = hex("C3");
    const std::function<void(u8)> operations[] = {
        [&](u8 e) { IConvert::wstring_to_bytes(lone, e); },
        [&](u8 e) { IConvert::string_to_bytes("\xC3", e); },
        [&](u8 e) { IConvert::bytes_to_string(truncated, e); },
        [&](u8 e) { IConvert::bytes_to_wstring(truncated, e); },
    };
    // The selectors sit around the two valid values and at the ends of the byte range, and each is
    // tried with every operation.
    for (u8 encoding : {0, 1, 4, 0x12, 0xFF}) {
        for (std::size_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(testing::Message() << "selector " << int(encoding) << ", operation " << i);
            EXPECT_EQ(testing_support::raised([&] { operations[i](encoding); }), 0xFACE);
        }
    }
}

TEST(Convert, LocaleConversionMarksTheConverterInitialised) {
    // One locale conversion of plain ASCII is enough for the flag to read as set straight
    // afterwards.
    IConv::wchar2char(wide({0x41}));
    EXPECT_TRUE(IConv::isInit);
}
