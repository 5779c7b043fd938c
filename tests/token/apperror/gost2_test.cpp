// The Gost2 applet's complete table: it never falls back on the common rules.
#include <map>

#include "apperror/error_gost2.h"
#include "sw_outcome.h"

using namespace libapdu;
using namespace sw_testing;

namespace {

// One outcome together with every status word mapped to it.
struct Row {
    int outcome;
    std::vector<u16> statusWords;
};

// The complete table: 6A80 appears only as an outcome, reached from 670B and 6717, while 6A80
// itself is absent and so gives FFFF.
const std::vector<Row> GOST2_TABLE = {
    {OK, {0x9000}},
    {0x6200, {0x6200}},
    {0x6281, {0x6281}},
    {0x6282, {0x6282}},
    {0x6283, {0x6283}},
    {0x6286, {0x6286}},
    {0x6A84, {0x6A84}},
    {0x6A82, {0x6A82, 0x6708, 0x6714}},
    {0x6A89, {0x6A89, 0x670F, 0x6718}},
    {0x6B00, {0x6B00, 0x6700, 0x670C, 0x670D, 0x6715, 0x6716, 0x6723, 0x6725, 0x6726, 0x6A86,
              0x6D00, 0x6E00}},
    {0x6A80, {0x670B, 0x6717}},
    {0x6300, {0x6701, 0x6702, 0x6704, 0x671B, 0x671E, 0x671F, 0x6727}},
    {0x6983, {0x6703}},
    {0x6900, {0x6900, 0x6705, 0x6710, 0x6719, 0x6722, 0x6729}},
    {0x6400, {0x6400, 0x6581, 0x6709, 0x6711, 0x671A, 0x671C, 0x6999, 0x6F00}},
};

}  // namespace

TEST(Gost2StatusWords, EveryRowOfTheTable) {
    CErrorGost2 facet;
    for (const Row& row : GOST2_TABLE)
        for (u16 sw : row.statusWords)
            EXPECT_EQ(show(outcome(facet, sw)), show(row.outcome)) << "status word " << show(sw);
}

// Collects every status word named in the table, so the loop can require FFFF of all the rest.
TEST(Gost2StatusWords, EveryOtherStatusWordIsUnrecognised) {
    std::map<unsigned, int> named;
    for (const Row& row : GOST2_TABLE)
        for (u16 sw : row.statusWords) named[sw] = row.outcome;

    CErrorGost2 facet;
    int mismatches = 0;
    // The counter is unsigned rather than u16, because a u16 would wrap after 0xFFFF and the loop
    // would never end.
    for (unsigned sw = 0; sw <= 0xFFFF; ++sw) {
        if (named.count(sw)) continue;
        const int got = outcome(facet, static_cast<u16>(sw));
        // Only the first ten mismatches are reported in detail; the total is checked below.
        if (got != 0xFFFF && ++mismatches <= 10)
            ADD_FAILURE() << show(sw) << " gave " << show(got) << ", expected FFFF";
    }
    EXPECT_EQ(mismatches, 0);
}

// Words that the common rules accept, such as 61xx, 63xx and 9001, all give FFFF here.
TEST(Gost2StatusWords, CommonRuleVariantsAreNotUnderstood) {
    CErrorGost2 facet;
    expectOutcomes(facet, {
        {0x6110, 0xFFFF}, {0x9001, 0xFFFF}, {0x90FF, 0xFFFF}, {0x6300, 0xFFFF},
        {0x63C2, 0xFFFF}, {0x6983, 0xFFFF}, {0x6A80, 0xFFFF}, {0x6A83, 0xFFFF},
        {0x6D01, 0xFFFF}, {0x6E01, 0xFFFF}, {0x6F01, 0xFFFF}, {0x6580, 0xFFFF},
    });
}
