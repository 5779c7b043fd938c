// Appending bytes, length-prefixed fields and tagged fields to a command under construction.
#include <gtest/gtest.h>

#include "libapdu.internal.h"
#include "support/hex.h"
#include "support/raised.h"

using namespace libapdu;
using namespace testing_support;

// Each operator<< appends and returns the same vector, so a chain writes in order. An empty byte
// string adds nothing.
TEST(AppendOperators, ChainBytesAndByteStringsInOrder) {
    bytes out = hex("AA");
    bytes& same = out << static_cast<u8>(0x00) << static_cast<u8>(0xA4) << hex("04 00")
                      << bytes{} << hex("3F 00");
    EXPECT_EQ(&same, &out);
    EXPECT_EQ(toHex(out), "AA 00 A4 04 00 3F 00");
}

// add_1 writes a single length byte for 0 to 255. Sizes from 0x80 up get no long-form marker.
TEST(LengthPrefixedFields, OneByteLength) {
    struct Case {
        std::size_t size;
        bytes expected_prefix;
    } cases[] = {
        {0, hex("00")},
        {1, hex("01")},
        {0x7F, hex("7F")},
        {0x80, hex("80")},
        {254, hex("FE")},
        {255, hex("FF")},
    };
    for (const Case& c : cases) {
        const bytes data = repeat(0x5A, c.size);
        bytes out = hex("C0");
        IAPDUDefinitions::add_1(out, data);
        EXPECT_EQ(toHex(out), toHex(join({hex("C0"), c.expected_prefix, data})))
            << c.size << " bytes";
    }
}

// From 256 bytes, add_1 raises 0x6281 before appending anything.
TEST(LengthPrefixedFields, OneByteLengthRefusesWhatDoesNotFit) {
    for (std::size_t size : {std::size_t{256}, std::size_t{257}, std::size_t{0x10000}}) {
        bytes out = hex("C0");
        EXPECT_EQ(raised([&] { IAPDUDefinitions::add_1(out, repeat(0x5A, size)); }), 0x6281)
            << size << " bytes";
        EXPECT_EQ(toHex(out), "C0") << "nothing appended for " << size << " bytes";
    }
}

// Below 255, add_12 writes one length byte. From 255 it writes the caller's marker, then the
// length as two big-endian bytes: 300 gives marker, 01 2C. A size of 254 stays short whatever the
// marker.
TEST(LengthPrefixedFields, OneOrThreeByteLength) {
    struct Case {
        std::size_t size;
        u8 marker;
        bytes expected_prefix;
    } cases[] = {
        {0, 0xFF, hex("00")},
        {3, 0xFF, hex("03")},
        {254, 0xFF, hex("FE")},
        {254, 0x00, hex("FE")},
        {255, 0xFF, hex("FF 00 FF")},
        {255, 0x00, hex("00 00 FF")},
        {256, 0xFF, hex("FF 01 00")},
        {300, 0x00, hex("00 01 2C")},
        {0xFFFF, 0xFF, hex("FF FF FF")},
    };
    for (const Case& c : cases) {
        const bytes data = repeat(0xA5, c.size);
        bytes out = hex("C0");
        IAPDUDefinitions::add_12(out, data, c.marker);
        EXPECT_EQ(toHex(out), toHex(join({hex("C0"), c.expected_prefix, data})))
            << c.size << " bytes, marker " << int(c.marker);
    }
}

// 0x10000 would need a third length byte, so add_12 raises 0x6281 and appends nothing.
TEST(LengthPrefixedFields, LongFormRefusesWhatItsTwoBytesCannotCount) {
    bytes out = hex("C0");
    EXPECT_EQ(raised([&] { IAPDUDefinitions::add_12(out, repeat(0x00, 0x10000), 0x00); }),
              0x6281);
    EXPECT_EQ(toHex(out), "C0");
}

// add_w appends the word big-endian, high byte first, with no length.
TEST(LengthPrefixedFields, Word) {
    bytes out = hex("C0");
    IAPDUDefinitions::add_w(out, 0x013E);
    IAPDUDefinitions::add_w(out, 0x0000);
    IAPDUDefinitions::add_w(out, 0xFF01);
    EXPECT_EQ(toHex(out), "C0 01 3E 00 00 FF 01");
}

// add_tag1 writes the tag, then add_1's form. An empty field becomes 81 00, and 255 bytes, length
// FF, is the most it takes.
TEST(TaggedFields, TagThenOneByteLength) {
    bytes out;
    IAPDUDefinitions::add_tag1(out, 0x80, hex("11 22 33"));
    IAPDUDefinitions::add_tag1(out, 0x81, bytes{});
    EXPECT_EQ(toHex(out), "80 03 11 22 33 81 00");

    const bytes longest = repeat(0x77, 255);
    bytes full;
    IAPDUDefinitions::add_tag1(full, 0x82, longest);
    EXPECT_EQ(toHex(full), toHex(join({hex("82 FF"), longest})));
}

// The tag is appended before the length check, so the failed call leaves C0 80.
TEST(TaggedFields, TagIsAlreadyAppendedWhenTheDataDoesNotFit) {
    bytes out = hex("C0");
    EXPECT_EQ(raised([&] { IAPDUDefinitions::add_tag1(out, 0x80, repeat(0x00, 256)); }), 0x6281);
    EXPECT_EQ(toHex(out), "C0 80");
}

// After the tag comes the same 255 threshold as add_12, with the marker the caller chooses.
TEST(TaggedFields, TagThenOneOrThreeByteLength) {
    bytes out;
    IAPDUDefinitions::add_tag12(out, 0x87, hex("01 02"), 0xFF);
    EXPECT_EQ(toHex(out), "87 02 01 02");

    const bytes data = repeat(0x33, 300);
    bytes simple;
    IAPDUDefinitions::add_tag12(simple, 0x87, data, 0xFF);
    EXPECT_EQ(toHex(simple), toHex(join({hex("87 FF 01 2C"), data})));
    bytes extended;
    IAPDUDefinitions::add_tag12(extended, 0x87, data, 0x00);
    EXPECT_EQ(toHex(extended), toHex(join({hex("87 00 01 2C"), data})));
}

// add_tagw writes the tag, a length of 02 and the word big-endian.
TEST(TaggedFields, TagAndWord) {
    bytes out = hex("C0");
    IAPDUDefinitions::add_tagw(out, 0x34, 0x013E);
    EXPECT_EQ(toHex(out), "C0 34 02 01 3E");
}
