/*
 * Checks TTokenType::fromAtr, which maps an answer-to-reset byte string to one of the static
 * TTokenType entries or to TUnknown. The table gives an exact match for each model, variants that
 * differ only in bytes the model ignores or compares in part, and strings that must match nothing.
 */
#include <gtest/gtest.h>

#include "libapdu.h"
#include "support/hex.h"

using namespace libapdu;
using testing_support::hex;

// The length must match exactly: TBrennicKaro's pattern one byte short or one byte long gives
// TUnknown, as does a different last byte. For TRoziraVUVizoduv, byte 4 (counted from 0) compares
// its high nibble only, so 8C matches 80 but 7C does not. An empty string is TUnknown.
TEST(TokenType, RecognisesEachModelByItsMaskedAnswerToReset) {
    struct Case {
        const char* atr;
        const TTokenType* expected;
    } cases[] = {
        {"3B 81 1F 00 CC 52", &TTokenType::TBrennicKaro},
        {"3B E2 00 FF C1 10 31 FE 55 C8 02 9C", &TTokenType::TBrennicVelt16},
        {"3B F2 98 00 FF C1 10 31 FE 55 C8 03 15", &TTokenType::TBrennicVelt32},
        {"3B F2 18 00 00 C1 0A 31 FE 55 C8 06 00", &TTokenType::TBrennicVelt42},
        // Bytes 4 and 12 are masked out for this model.
        {"3B F2 18 00 7E C1 0A 31 FE 55 C8 06 42", &TTokenType::TBrennicVelt42},
        {"3B F2 18 00 02 C1 0A 31 FE 58 C8 09 75", &TTokenType::TBrennicVelt42b},
        {"3B D5 18 00 81 31 FE 7D 80 73 C8 21 10 F4", &TTokenType::TBrennicJava10},
        {"3B D5 18 00 81 31 3A 7D 80 73 C8 21 10 30", &TTokenType::TBrennicJava10b},
        {"3B D5 00 FF 80 91 FE 1F C3 80 73 C8 21 10 00", &TTokenType::TRoziraVUVizoduv},
        // Byte 2 and 14 ignored, bytes 4 and 13 compare their high nibble only.
        {"3B D5 5A FF 8C 91 FE 1F C3 80 73 C8 21 1F 99", &TTokenType::TRoziraVUVizoduv},
        {"3B DC 18 FF 81 91 FE 1F C3 80 73 C8 21 13 66 01 06 11 59 00 01 28",
         &TTokenType::TRoziraQuorvel},
        {"3B 6C 00 FF 80 73 C8 21 13 66 01 06 11 59 00 01", &TTokenType::TRoziraQuorvelEMVT0},
        {"3B FC 13 00 FF 81 31 FE 45 80 73 C8 21 13 66 01 06 11 59 00 01 3A",
         &TTokenType::TRoziraQuorvelEMVT1},
        {"3B DC 18 FF 81 11 FE 80 73 C8 21 13 66 01 06 01 30 80 01 8D",
         &TTokenType::TRoziraQuorvelLT},
        {"", &TTokenType::TUnknown},
        {"3B 81 1F 00 CC", &TTokenType::TUnknown},
        {"3B 81 1F 00 CC 52 00", &TTokenType::TUnknown},
        {"3B 81 1F 00 CC 53", &TTokenType::TUnknown},
        {"3B D5 5A FF 7C 91 FE 1F C3 80 73 C8 21 1F 99", &TTokenType::TUnknown},
    };
    // The ATR text is streamed into each failure message, because the loop has no SCOPED_TRACE.
    for (const Case& c : cases)
        EXPECT_EQ(TTokenType::fromAtr(hex(c.atr)), c.expected) << c.atr;
}

// TUnknown has atrLength and vendor 0. kind is 1 for TBrennicKaro and 2 for TRoziraQuorvelLT.
TEST(TokenType, UnknownHasNoPattern) {
    EXPECT_EQ(TTokenType::TUnknown.atrLength, 0);
    EXPECT_EQ(TTokenType::TUnknown.vendor, 0);
    EXPECT_EQ(TTokenType::TBrennicKaro.kind, 1);
    EXPECT_EQ(TTokenType::TRoziraQuorvelLT.kind, 2);
}
