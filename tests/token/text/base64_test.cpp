/*
 * Checks base64_encode and base64_decode against the standard vectors, the alphabet order and a
 * long input, then pins down where decoding stops on padding, a missing pad or a byte outside the
 * alphabet. The same file also checks reverseBuf flipping a buffer in place.
 */
#include <gtest/gtest.h>

#include <string>

#include "libapdu.helper.h"
#include "support/hex.h"

using libapdu::base64_decode;
using libapdu::base64_encode;
using libapdu::bytes;
using testing_support::bytesOf;
using testing_support::hex;

namespace {

}  // namespace

// RFC 4648, section 10.
TEST(Base64, StandardVectorsBothWays) {
    // Each length up to six is here, so every tail appears: one leftover byte gives two characters
    // and "==", two give three and "=", and three give four characters with no pad.
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& v : vectors) {
        SCOPED_TRACE(v.first);
        EXPECT_EQ(base64_encode(bytesOf(v.first)), v.second);
        EXPECT_EQ(base64_decode(v.second), bytesOf(v.first));
    }
}

TEST(Base64, AlphabetInOrder) {
    // These 48 bytes hold 64 six-bit groups, so their encoding must be the whole 64-character
    // alphabet with no padding, and decoding must give the bytes back.
    const bytes everySextet = hex(
        "00 10 83 10 51 87 20 92 8B 30 D3 8F 41 14 93 51 55 97 61 96 9B 71 D7 9F "
        "82 18 A3 92 59 A7 A2 9A AB B2 DB AF C3 1C B3 D3 5D B7 E3 9E BB F3 DF BF");
    const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    EXPECT_EQ(base64_encode(everySextet), alphabet);
    EXPECT_EQ(base64_decode(alphabet), everySextet);
}

TEST(Base64, LongInputHasNoLineBreaks) {
    bytes all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<libapdu::u8>(i));
    const std::string text = base64_encode(all);
    // 256 bytes make 85 full three-byte groups plus one leftover byte, which is 86 groups of four
    // characters, so 344 characters in one unbroken line.
    EXPECT_EQ(text.size(), 344u);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(base64_decode(text), all);
}

TEST(Base64, DecodingStopsAtPaddingOrAForeignByte) {
    struct Case {
        const char* name;
        std::string text;
        const char* decoded;
    };
    // Decoding keeps whole groups up to the first character outside the alphabet. A trailing two
    // characters give one byte and three give two, as in "Zm9vYg" giving "foo" plus "b", while a
    // lone trailing character gives nothing.
    const Case cases[] = {
        {"padding left off, one byte", "Zm9vYg", "foob"},
        {"padding left off, two bytes", "Zm9vYmE", "fooba"},
        {"a single leftover character adds nothing", "Zm9vY", "foo"},
        {"a single character alone", "Z", ""},
        {"line feed ends the text", "Zm9v\nYmFy", "foo"},
        {"carriage return ends the text", "Zm9v\r\nYmFy", "foo"},
        {"blank ends the text", "Zm9v YmFy", "foo"},
        {"padding in the middle ends the text", "Zg==Zm9v", "f"},
        {"a lone = first gives nothing", "=Zm9v", ""},
        {"URL-safe characters are foreign", "Zm9v-_8", "foo"},
        {"a byte above 7F is foreign", "Zm9v\xC3\xA9YmFy", "foo"},
        {"Latin-1 letter mid-group", "Zm\xE9", "f"},
        {"a zero byte is foreign", std::string("Zm9v\0YmFy", 9), "foo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(base64_decode(c.text), bytesOf(c.decoded));
    }
}

TEST(Base64, ReverseInPlace) {
    // The empty and one-byte cases check that nothing runs past the ends, and the odd and even
    // lengths check that the middle is handled.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""}, {"01", "01"}, {"01 02", "02 01"}, {"01 02 03", "03 02 01"},
        {"01 02 03 04", "04 03 02 01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        bytes data = hex(c.first);
        libapdu::reverseBuf(data);
        EXPECT_EQ(data, hex(c.second));
    }
}
