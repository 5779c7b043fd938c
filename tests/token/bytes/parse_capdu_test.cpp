// Splitting command APDUs into header, data and Le, in short and extended form.
#include <gtest/gtest.h>

#include <string>

#include "libapdu.internal.h"
#include "support/hex.h"
#include "support/raised.h"

using namespace libapdu;
using namespace testing_support;

namespace {

// 256 bytes is one more than a short Lc can count, so commands carrying it need the extended Lc 00
// 01 00.
const bytes BLOCK = repeat(0xC3, 256);

// le is 0 when Le is absent or encoded as zero.
struct Split {
    std::string name;
    bytes capdu;
    std::string header;
    bytes data;
    u16 le;
};

// After the header, a lone byte is Le, and 00 then one byte gives that byte, so 00 20 gives 0x20.
// After data, two bytes are a big-endian Le, and three bytes starting with 00 are an extended Le.
// An extended Lc is 00 followed by two big-endian bytes.
const std::vector<Split> WELL_FORMED = {
    {"bare header", hex("00 A4 04 00"), "00 A4 04 00", {}, 0},
    {"short Le", hex("00 B0 00 00 10"), "00 B0 00 00", {}, 0x10},
    {"short Le 00", hex("00 B0 00 00 00"), "00 B0 00 00", {}, 0},
    {"short Le FF", hex("00 B0 00 00 FF"), "00 B0 00 00", {}, 0xFF},
    {"00 then one byte", hex("00 B0 00 00 00 20"), "00 B0 00 00", {}, 0x20},
    {"extended Le", hex("00 B0 00 00 00 01 00"), "00 B0 00 00", {}, 0x0100},
    {"extended Le FFFF", hex("00 B0 00 00 00 FF FF"), "00 B0 00 00", {}, 0xFFFF},
    {"extended Le 0000", hex("00 B0 00 00 00 00 00"), "00 B0 00 00", {}, 0},
    {"short Lc", hex("00 A4 04 00 02 3F 00"), "00 A4 04 00", hex("3F 00"), 0},
    {"short Lc, Le 00", hex("00 A4 04 00 02 3F 00 00"), "00 A4 04 00", hex("3F 00"), 0},
    {"short Lc, short Le", hex("00 A4 04 00 02 3F 00 1C"), "00 A4 04 00", hex("3F 00"), 0x1C},
    {"short Lc, two-byte Le", hex("00 A4 04 00 02 3F 00 01 00"), "00 A4 04 00", hex("3F 00"),
     0x0100},
    {"short Lc, extended Le", hex("00 A4 04 00 02 3F 00 00 01 00"), "00 A4 04 00",
     hex("3F 00"), 0x0100},
    {"short Lc of 255", join({hex("80 CA 00 00 FF"), repeat(0x11, 255)}), "80 CA 00 00",
     repeat(0x11, 255), 0},
    {"extended Lc, two-byte Le", join({hex("00 D6 00 00 00 01 00"), BLOCK, hex("01 00")}),
     "00 D6 00 00", BLOCK, 0x0100},
    {"extended Lc, extended Le", join({hex("00 D6 00 00 00 01 00"), BLOCK, hex("00 01 00")}),
     "00 D6 00 00", BLOCK, 0x0100},
    {"extended Lc, no Le", join({hex("00 D6 00 00 00 01 00"), BLOCK}), "00 D6 00 00", BLOCK, 0},
    {"extended Lc, one-byte Le", join({hex("00 D6 00 00 00 01 00"), BLOCK, hex("40")}),
     "00 D6 00 00", BLOCK, 0x40},
    {"extended Lc of 3", hex("00 A4 04 00 00 00 03 AA BB CC 01 00"), "00 A4 04 00",
     hex("AA BB CC"), 0x0100},
    // A three-byte field of zero is an empty Lc; what follows is Le.
    {"zero extended Lc, one-byte Le", hex("00 B0 00 00 00 00 00 10"), "00 B0 00 00", {}, 0x10},
    {"zero extended Lc, two-byte Le", hex("00 B0 00 00 00 00 00 01 00"), "00 B0 00 00", {},
     0x0100},
    {"zero extended Lc, extended Le", hex("00 B0 00 00 00 00 00 00 01 00"), "00 B0 00 00", {},
     0x0100},
};

struct Malformed {
    std::string name;
    bytes capdu;
};

// Each of these is refused. The cases are fewer than four bytes, an Lc counting more data than
// follows, four or more bytes after the data, or three bytes after it that do not start with 00.
const std::vector<Malformed> MALFORMED = {
    {"empty", {}},
    {"one byte", hex("00")},
    {"three bytes", hex("00 A4 04")},
    {"Lc beyond the command", hex("00 A4 04 00 05 3F 00")},
    {"Lc one beyond", hex("00 A4 04 00 03 3F 00")},
    {"extended Lc beyond", join({hex("00 D6 00 00 00 01 01"), BLOCK})},
    {"extended Lc FFFF with nothing", hex("00 D6 00 00 00 FF FF 01")},
    {"four bytes after the data", hex("00 A4 04 00 01 3F 00 00 00 00")},
    {"three bytes after, first not 00", join({hex("00 D6 00 00 00 01 00"), BLOCK,
                                              hex("01 01 00")})},
    {"three bytes after short data, first not 00", hex("00 A4 04 00 01 3F 01 01 00")},
    {"zero extended Lc, four more bytes", hex("00 B0 00 00 00 00 00 00 00 01 00")},
    {"zero extended Lc, three more not from 00", hex("00 B0 00 00 00 00 00 01 01 00")},
};

}  // namespace

TEST(ParseCapdu, WellFormedCommands) {
    for (const Split& c : WELL_FORMED) {
        SCOPED_TRACE(c.name);
        // The outputs are replaced, never appended to.
        bytes header = hex("EE EE");
        bytes data = hex("EE EE EE");
        u16 le = 0xEEEE;
        ASSERT_EQ(raised([&] { IAPDUDefinitions::parse_capdu(c.capdu, header, data, le); }),
                  testing_support::NO_ERROR);
        EXPECT_EQ(toHex(header), c.header);
        EXPECT_EQ(toHex(data), toHex(c.data));
        EXPECT_EQ(le, c.le);
    }
}

// Every malformed command raises 0x6B00 and leaves Le at its seed.
TEST(ParseCapdu, MalformedCommandsAreWrongParameters) {
    for (const Malformed& c : MALFORMED) {
        SCOPED_TRACE(c.name);
        bytes header, data;
        u16 le = 0x1234;
        EXPECT_EQ(raised([&] { IAPDUDefinitions::parse_capdu(c.capdu, header, data, le); }),
                  0x6B00);
        EXPECT_EQ(le, 0x1234) << "Le is written only on success";
    }
}

// A refused split can leave partial results. The header is written once four bytes exist, and the
// data once its Lc fits, before the bytes after it are checked. A command that is too short leaves
// both as seeded.
TEST(ParseCapdu, ResultsOfAFailedSplit) {
    const bytes untouched = hex("EE");
    struct Case {
        std::string name;
        bytes capdu;
        std::string header;
        std::string data;
    } cases[] = {
        {"too short", hex("00 A4 04"), "EE", "EE"},
        {"Lc beyond", hex("00 A4 04 00 05 3F 00"), "00 A4 04 00", "EE"},
        {"four after", hex("00 A4 04 00 01 3F 00 00 00 00"), "00 A4 04 00", "3F"},
        {"three after, not 00", hex("00 A4 04 00 01 3F 01 01 00"), "00 A4 04 00", "3F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bytes header = untouched, data = untouched;
        u16 le = 0;
        EXPECT_EQ(raised([&] { IAPDUDefinitions::parse_capdu(c.capdu, header, data, le); }),
                  0x6B00);
        EXPECT_EQ(toHex(header), c.header);
        EXPECT_EQ(toHex(data), c.data);
    }
}

// The largest extended case is an Lc of FF FF with 65535 data bytes and an extended Le of 00 00
// 00, which gives le 0.
TEST(ParseCapdu, LongestExtendedCommand) {
    const bytes data = repeat(0x42, 0xFFFF);
    const bytes capdu = join({hex("00 D6 00 00 00 FF FF"), data, hex("00 00 00")});
    bytes header, out;
    u16 le = 1;
    IAPDUDefinitions::parse_capdu(capdu, header, out, le);
    EXPECT_EQ(toHex(header), "00 D6 00 00");
    EXPECT_EQ(out.size(), 0xFFFFu);
    EXPECT_EQ(out, data);
    EXPECT_EQ(le, 0);
}
