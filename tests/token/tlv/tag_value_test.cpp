/*
 * Checks TagValue, a builder that encodes a tag and value with the shortest BER length form and
 * nests children by appending their encodings to the parent's value. Format throws
 * std::runtime_error above 65535 value bytes. An oversized child is refused at Append, leaving the
 * parent as it was, while a parent that grows past the limit fails only when it is formatted. One
 * nested result is read back through CBERTLV.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "support/hex.h"
#include "tlv.h"

using libapdu::bytes;
using libapdu::operator<<;
using namespace testing_support;

// Lengths up to 127 take one byte, up to 255 take 81 and one byte, and up to 65535 take 82 and two
// bytes high first. For example, 4660 is 0x1234, so the header is 80 82 12 34.
TEST(TagValue, ShortestLengthFormIsChosen) {
    struct Case {
        std::size_t n;
        const char* header;
    };
    const Case cases[] = {
        {0, "80 00"},        {1, "80 01"},          {127, "80 7F"},
        {128, "80 81 80"},   {255, "80 81 FF"},     {256, "80 82 01 00"},
        {4660, "80 82 12 34"}, {65535, "80 82 FF FF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        const bytes value = repeat(0xC5, c.n);
        bytes expected = hex(c.header);
        expected << value;
        EXPECT_EQ(TagValue(0x80, value).Format(), expected);
    }
}

// The try/catch checks the exact message as well as the type, which EXPECT_THROW would not.
TEST(TagValue, ValueAbove65535BytesIsRefused) {
    const TagValue big(0x80, repeat(0, 65536));
    try {
        big.Format();
        FAIL() << "nothing thrown";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "data field exceeds tag maximum length");
    }
}

// The default element is tag 00 with an empty value. The u8 constructor stores one value byte,
// zero included.
TEST(TagValue, OtherConstructors) {
    EXPECT_EQ(TagValue().Format(), hex("00 00"));
    EXPECT_EQ(TagValue(0x81, static_cast<libapdu::u8>(0x05)).Format(), hex("81 01 05"));
    EXPECT_EQ(TagValue(0x81, static_cast<libapdu::u8>(0x00)).Format(), hex("81 01 00"));
}

// Each child adds its whole encoding: 80 02 01 02 is 4 bytes and 81 01 03 is 3, so the parent's
// length is 07.
TEST(TagValue, ChildrenAreAppendedInOrder) {
    TagValue parent(0xA0, bytes());
    parent.Append(TagValue(0x80, hex("01 02")));
    parent.Append(TagValue(0x81, static_cast<libapdu::u8>(0x03)));
    EXPECT_EQ(parent.Format(), hex("A0 07 80 02 01 02 81 01 03"));

    // Appending goes behind a value the element already had.
    TagValue seeded(0xA1, hex("AA"));
    seeded.Append(TagValue());
    EXPECT_EQ(seeded.Format(), hex("A1 03 AA 00 00"));
}

// From the inside out: 83 with 200 bytes is 203 long (CB), so A1 totals 206; adding the 3 bytes of
// 84 01 2A makes 70's value 209 (D1). Every length is over 127, so each takes the 81 form.
TEST(TagValue, NestedElementsReadBack) {
    TagValue inner(0xA1, bytes());
    inner.Append(TagValue(0x83, repeat(0x11, 200)));
    TagValue outer(0x70, bytes());
    outer.Append(inner);
    outer.Append(TagValue(0x84, static_cast<libapdu::u8>(0x2A)));
    const bytes encoded = outer.Format();
    // 70 81 D1, A1 81 CB, 83 81 C8 and 200 bytes, 84 01 2A.
    EXPECT_EQ(encoded.size(), 3u + 3 + 3 + 200 + 3);
    EXPECT_EQ(bytes(encoded.begin(), encoded.begin() + 9), hex("70 81 D1 A1 81 CB 83 81 C8"));

    const CBERTLV root(encoded.data(), encoded.size());
    const CBERTLV seventy = root.getChild(0x70);
    EXPECT_EQ(seventy.getChild(0xA1).getChild(0x83).asBytes(), repeat(0x11, 200));
    EXPECT_EQ(seventy.getChild(0x84).asNumber(), 0x2Au);
}

TEST(TagValue, FailedAppendLeavesTheParentUnchanged) {
    TagValue parent(0xA0, hex("01"));
    const bytes before = parent.Format();
    EXPECT_THROW(parent.Append(TagValue(0x80, repeat(0, 65536))), std::runtime_error);
    EXPECT_EQ(parent.Format(), before);
}

// Each child is 40004 bytes and passes Append, but the parent's 80008-byte value only fails when
// Format runs.
TEST(TagValue, ParentGrownPastTheLimitIsRefusedWhenFormatted) {
    TagValue parent(0xA0, bytes());
    parent.Append(TagValue(0x80, repeat(0, 40000)));
    parent.Append(TagValue(0x80, repeat(0, 40000)));
    EXPECT_THROW(parent.Format(), std::runtime_error);
}
