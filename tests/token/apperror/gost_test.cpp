// The Gost applet puts its own reason byte in SW2 under SW1 6D or 6E.
#include "apperror/error_gost.h"
#include "sw_outcome.h"

using namespace libapdu;
using namespace sw_testing;

namespace {

struct Reason {
    u16 value;
    int expected;
};

// Reasons that fit in SW2, so the card can send them under 6D or 6E.
const std::vector<Reason> BYTE_REASONS = {
    {0x05, 0x6F00}, {0x06, 0x6400}, {0x10, 0x6900}, {0x12, 0x6A82}, {0x13, 0x6B00},
    {0x30, 0x6F00}, {0x31, 0x6400}, {0xA0, 0x6300}, {0xA2, 0x6300}, {0xA4, 0x6983},
    {0x60, 0x6A82}, {0x62, 0x6B00}, {0x63, 0x6B00}, {0x82, 0x6A82},
    // Neighbours the applet does not define.
    {0x00, 0xFFFF}, {0x04, 0xFFFF}, {0x07, 0xFFFF}, {0x11, 0xFFFF}, {0x14, 0xFFFF},
    {0x61, 0xFFFF}, {0x64, 0xFFFF}, {0x81, 0xFFFF}, {0x83, 0xFFFF}, {0xA1, 0xFFFF},
    {0xA3, 0xFFFF}, {0xA5, 0xFFFF}, {0xFF, 0xFFFF},
};

// Two-byte values the table names; clearing SW1 never produces them.
const std::vector<SWCase> WIDE_REASONS = {
    {0x0121, 0x6F00}, {0x0170, 0x6900}, {0x0101, 0x6900}, {0x0102, 0x6900},
    {0x0103, 0x6B00}, {0x0104, 0x6900}, {0x0100, 0xFFFF}, {0x0105, 0xFFFF},
    {0x0120, 0xFFFF}, {0x0122, 0xFFFF}, {0x016F, 0xFFFF}, {0x0171, 0xFFFF},
    // The low byte alone under 6D is a different reason.
    {0x6D21, 0xFFFF}, {0x6D70, 0xFFFF}, {0x6D01, 0xFFFF}, {0x6E03, 0xFFFF},
};

bool namedByGost(u16 sw) {
    const u16 sw1 = sw >> 8;
    if (sw1 == 0x6D || sw1 == 0x6E) return true;
    for (const Reason& r : BYTE_REASONS)
        if (r.value == sw && r.expected != 0xFFFF) return true;
    for (const SWCase& c : WIDE_REASONS)
        if (c.sw == sw && c.expected != 0xFFFF) return true;
    return false;
}

}  // namespace

TEST(GostStatusWords, ReasonByteUnderEitherSW1OrAlone) {
    CErrorGost facet;
    std::vector<SWCase> cases;
    for (const Reason& r : BYTE_REASONS) {
        cases.push_back({static_cast<u16>(0x6D00 | r.value), r.expected});
        cases.push_back({static_cast<u16>(0x6E00 | r.value), r.expected});
        cases.push_back({r.value, r.expected});
    }
    expectOutcomes(facet, cases);
}

TEST(GostStatusWords, WideReasonsOnlyAsTheyAre) {
    CErrorGost facet;
    expectOutcomes(facet, WIDE_REASONS);
}

TEST(GostStatusWords, NamedExamples) {
    CErrorGost facet;
    expectOutcomes(facet, {
        {0x6D12, 0x6A82}, {0x6E05, 0x6F00}, {0x6D00, 0xFFFF}, {0x6E00, 0xFFFF},
        // Neighbouring SW1 values keep the common reading.
        {0x6CFF, 0x6B00}, {0x6C12, 0x6B00}, {0x6F05, 0x6F00}, {0x6F12, 0x6F00},
        {0x9000, OK}, {0x6A82, 0x6A82},
    });
}

TEST(GostStatusWords, SW1SixDAndSixEOnlyCarryTheReason) {
    CErrorGost facet;
    for (unsigned reason = 0; reason <= 0xFF; ++reason) {
        const int alone = outcome(facet, static_cast<u16>(reason));
        EXPECT_EQ(show(outcome(facet, static_cast<u16>(0x6D00 | reason))), show(alone));
        EXPECT_EQ(show(outcome(facet, static_cast<u16>(0x6E00 | reason))), show(alone));
    }
}

TEST(GostStatusWords, EverythingElseAsTheCommonRules) {
    CErrorGost facet;
    expectGenericOutside(facet, namedByGost);
}
