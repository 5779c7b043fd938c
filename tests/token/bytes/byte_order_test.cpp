/*
 * Checks the byte-order helpers. endian swaps the bytes of a 16-bit word and reverses the four of
 * a 32-bit word. fromLittleEndian reads a buffer's first four bytes as a u32, first byte lowest.
 */
#include <gtest/gtest.h>

#include "libapdu.internal.h"

using namespace libapdu;

TEST(ByteOrder, SwapsSixteenBitWords) {
    struct Case {
        u16 in, out;
    } cases[] = {{0xA1B2, 0xB2A1}, {0x0001, 0x0100}, {0xFF00, 0x00FF}, {0x0000, 0x0000}};
    for (const Case& c : cases) EXPECT_EQ(IAPDUDefinitions::endian(c.in), c.out) << c.in;
}

TEST(ByteOrder, ReversesThirtyTwoBitWords) {
    struct Case {
        u32 in, out;
    } cases[] = {{0x11223344u, 0x44332211u},
                 {0xAABBCCDDu, 0xDDCCBBAAu},
                 {0x000000FFu, 0xFF000000u},
                 {0x80000001u, 0x01000080u}};
    for (const Case& c : cases) EXPECT_EQ(IAPDUDefinitions::endian(c.in), c.out) << c.in;
}

TEST(ByteOrder, ReadsLittleEndianNumbers) {
    IAPDUDefinitions helpers;
    const u8 counting[] = {0x01, 0x02, 0x03, 0x04};
    EXPECT_EQ(helpers.fromLittleEndian<u32>(counting), 0x04030201u);
    const u8 high[] = {0xFF, 0x00, 0x00, 0x80};
    // The last byte lands in the top bits, so 80 yields 0x800000FF.
    EXPECT_EQ(helpers.fromLittleEndian<u32>(high), 0x800000FFu);
    // Only the first four bytes count.
    const u8 longer[] = {0x10, 0x20, 0x30, 0x40, 0x99};
    EXPECT_EQ(helpers.fromLittleEndian<u32>(longer), 0x40302010u);
}
