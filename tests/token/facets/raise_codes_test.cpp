// The codes of the system's vocabulary survive the raise hook unchanged.
#include <gtest/gtest.h>

#include "libapdu.h"

using namespace libapdu;

namespace {

// Ordinary status words, 0xFACE, and the edges 0x0000, 0x8000 and 0xFFFF, where a narrowing or a
// sign extension would show.
const u16 SYSTEM_CODES[] = {0x6200, 0x6281, 0x6282, 0x6283, 0x6286, 0x6300, 0x6301,
                            0x6302, 0x6400, 0x6900, 0x6983, 0x6A80, 0x6A82, 0x6A84,
                            0x6A89, 0x6B00, 0x6F00, 0xFACE, 0xFFFF, 0x0000, 0x8000};

}  // namespace

// Each code is checked twice on the same thrown object: as the 16-bit code() and as the wide
// m_code of its CAException side.
TEST(RaiseCodes, EveryCodeComesBackAsRaised) {
    for (u16 code : SYSTEM_CODES) {
        try {
            Raise(code);
            ADD_FAILURE() << "Raise returned";
        } catch (const IException& e) {
            EXPECT_EQ(e.code(), code);
            // Widened without sign: 0xFFFF is 65535, not -1.
            EXPECT_EQ(dynamic_cast<const CAException&>(e).m_code, static_cast<long long>(code));
        }
    }
}

TEST(RaiseCodes, RaiseNamesItsCaller) {
    unsigned long long line = 0;
    try {
        // Set on the line before the raise, because nothing after Raise in the try runs; it then
        // holds the Raise line's number.
        line = __LINE__ + 1;
        Raise(0x6A82);
    } catch (const CSCardException& e) {
        EXPECT_EQ(e.m_line, line);
        EXPECT_NE(e.m_file.find("raise_codes_test.cpp"), std::string::npos) << e.m_file;
    }
}

// Built directly, not thrown: code() keeps only the low 16 bits, so 0x80076A82 gives 0x6A82, while
// m_code keeps the full value.
TEST(RaiseCodes, CardCodeIsTheLowSixteenBits) {
    const CSCardException wide(0x80076A82LL, "f.cpp", "Dec 21 2020", 1);
    EXPECT_EQ(wide.code(), 0x6A82);
    EXPECT_EQ(wide.m_code, 0x80076A82LL);
    EXPECT_EQ(wide.m_file, "f.cpp");
    EXPECT_EQ(wide.m_date, "Dec 21 2020");
}
