// How commands are put to javax.smartcardio: the two re-encodings, and which commands
// CommandAPDU accepts (the rest go to the card as raw bytes).
#include <gtest/gtest.h>

#include <string>

#include "CommandForm.h"
#include "support/hex.h"

namespace {

using BRNC::APDUSupport::AdjustForCommandAPDU;
using BRNC::APDUSupport::AnswerCapacity;
using BRNC::APDUSupport::IsIsoCommand;
using namespace testing_support;

struct AdjustCase {
    const char* command;
    const char* sent;
};

TEST(CommandFormTest, AdjustsOnlyTheSixByteShortLe) {
    const AdjustCase cases[] = {
        // A short Le written as 00 00 loses its first byte.
        {"00 B0 00 00 00 10", "00 B0 00 00 10"},
        {"00 B0 00 00 00 00", "00 B0 00 00 00"},
        // Extended Lc with a one-byte Le reaches the card as the family wrote it.
        {"00 D6 00 00 00 00 01 AA 00", "00 D6 00 00 00 00 01 AA 00"},
        {"80 13 30 00 00 00 02 AA BB 00", "80 13 30 00 00 00 02 AA BB 00"},
        // Everything else is left alone.
        {"80 CA 9F 7F 00", "80 CA 9F 7F 00"},
        {"00 D6 00 00 00 00 01 AA", "00 D6 00 00 00 00 01 AA"},
        {"00 B0 00 00 01 10", "00 B0 00 00 01 10"},
        {"00 A4 04 00 07 A0 00 00 03 12 02 02", "00 A4 04 00 07 A0 00 00 03 12 02 02"},
        {"00 D6 00 00 00 00 01 AA 00 00", "00 D6 00 00 00 00 01 AA 00 00"},
        {"00 D6 00 00 00 00 02 AA 00", "00 D6 00 00 00 00 02 AA 00"},
        {"00", "00"},
        {"", ""},
    };
    for (const AdjustCase& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(toHex(AdjustForCommandAPDU(hex(c.command))), toHex(hex(c.sent)));
    }
}

struct FormCase {
    std::string command;
    bool iso;
};

TEST(CommandFormTest, AcceptsExactlyTheIsoCasesInShortAndExtendedForm) {
    const std::string data255 = toHex(repeat(0x55, 255));
    const std::string data256 = toHex(repeat(0x55, 256));
    const FormCase cases[] = {
        {"00 A4", false},
        {"00 A4 04", false},
        {"00 A4 04 00", true},                        // case 1
        {"00 B0 00 00 10", true},                     // case 2 short
        {"00 B0 00 00 00", true},                     // case 2 short, Le 256
        {"00 A4 04 00 02 3F 00", true},               // case 3 short
        {"00 A4 04 00 02 3F 00 00", true},            // case 4 short
        {"00 A4 04 00 02 3F", false},                 // Lc longer than the data
        {"00 A4 04 00 02 3F 00 00 00", false},        // one-byte Lc, two-byte Le
        {"84 B0 00 00 02 AA BB 01 00", false},        // the same with another Le
        {"00 B0 00 00 00 10", false},                 // six bytes, byte 4 zero
        {"00 B0 00 00 00 01 00", true},               // case 2 extended
        {"00 B0 00 00 00 00 00", true},               // case 2 extended, Le 65536
        {"00 D6 00 00 00 00 01 AA", true},            // case 3 extended
        {"00 D6 00 00 00 00 01 AA 00 00", true},      // case 4 extended
        {"00 D6 00 00 00 00 01 AA 00", false},        // extended Lc, one-byte Le
        {"00 D6 00 00 00 00 00 AA", false},           // extended Lc of zero
        {"00 D6 00 00 00 00 02 AA", false},           // extended Lc longer than the data
        {"00 D6 00 00 FF " + data255, true},          // case 3 short, longest
        {"00 D6 00 00 00 01 00 " + data256, true},    // case 3 extended
        {"00 D6 00 00 00 01 00 " + data256 + " 01 00", true},
    };
    for (const FormCase& c : cases) {
        SCOPED_TRACE(c.command.substr(0, 40));
        EXPECT_EQ(IsIsoCommand(hex(c.command)), c.iso);
    }
}

TEST(CommandFormTest, TheAdjustedShortLeIsIsoWhileExtendedLcWithShortLeTravelsRaw) {
    EXPECT_TRUE(IsIsoCommand(AdjustForCommandAPDU(hex("00 B0 00 00 00 10"))));
    EXPECT_FALSE(IsIsoCommand(AdjustForCommandAPDU(hex("00 D6 00 00 00 00 01 AA 00"))));
    EXPECT_FALSE(IsIsoCommand(AdjustForCommandAPDU(hex("00 D6 00 00 00 00 01 AA 10"))));
}

struct CapacityCase {
    std::string command;
    std::size_t capacity;
};

TEST(CommandFormTest, AnswerRoomFollowsTheLeOfEveryForm) {
    const std::string data3 = "01 02 03";
    const std::string data256 = toHex(repeat(0x55, 256));
    const CapacityCase cases[] = {
        {"", 258},
        {"00 A4 04 00", 258},                            // no Le
        {"00 B0 00 00 10", 18},                          // short Le
        {"00 B0 00 00 00", 258},                         // short Le 00 asks for 256
        {"00 B0 00 00 00 10", 18},                       // short Le written as 00 10
        {"00 D6 00 00 03 " + data3, 258},                // Lc and data, no Le
        {"00 D6 00 00 03 " + data3 + " 08", 10},         // one-byte Lc and Le
        {"00 D6 00 00 03 " + data3 + " 00 20", 34},      // one-byte Lc, two-byte Le
        {"00 D6 00 00 03 " + data3 + " 00 00", 65538},   // two-byte Le 0000 asks for 65536
        {"00 D6 00 00 03 " + data3 + " 01 02 03", 258},  // misshapen short form
        {"00 B0 00 00 00 01 00", 258},                   // extended Le alone
        {"00 B0 00 00 00 00 00", 65538},
        {"00 D6 00 00 00 00 03 " + data3, 65538},        // extended Lc, no Le
        {"00 D6 00 00 00 00 03 " + data3 + " 00 40", 66},
        {"00 D6 00 00 00 00 03 " + data3 + " 40", 66},   // extended Lc, one-byte Le
        {"00 D6 00 00 00 00 03 " + data3 + " 00", 258},
        {"00 D6 00 00 00 01 00 " + data256 + " 00 00", 65538},
        {"00 D6 00 00 00 FF FF 01", 65538},              // extended Lc beyond the data
    };
    for (const CapacityCase& c : cases) {
        SCOPED_TRACE(c.command.substr(0, 40));
        EXPECT_EQ(AnswerCapacity(hex(c.command)), c.capacity);
    }
}

}  // namespace
