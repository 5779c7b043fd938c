// The Velt applet and the Karo token share one dialect; Karo sends its status word low
// byte first.
#include "apperror/error_karo.h"
#include "apperror/error_velt.h"
#include "sw_outcome.h"

using namespace libapdu;
using namespace sw_testing;

namespace {

// Rows for the two named words, then words on either side of each, so that a range where an exact
// match belongs fails here.
const std::vector<SWCase> VELT_DIALECT = {
    {0x6F86, 0x6A82}, {0x9850, 0x6F00}, {0x6F85, 0x6F00}, {0x6F87, 0x6F00},
    {0x6F00, 0x6F00}, {0x6FFF, 0x6F00}, {0x984F, 0xFFFF}, {0x9851, 0xFFFF},
};

bool namedByVelt(u16 sw) { return sw == 0x6F86 || sw == 0x9850; }

template <typename Facet>
class VeltDialect : public ::testing::Test {};

using VeltDialectClasses = ::testing::Types<CErrorVelt, CErrorKaro>;
TYPED_TEST_SUITE(VeltDialect, VeltDialectClasses);

}  // namespace

TYPED_TEST(VeltDialect, OwnRowsAndTheirNeighbours) {
    TypeParam facet;
    expectOutcomes(facet, VELT_DIALECT);
}

TYPED_TEST(VeltDialect, EverythingElseAsTheCommonRules) {
    TypeParam facet;
    expectGenericOutside(facet, namedByVelt);
}

// Only the last two bytes count, the first of them as the low byte: AA BB 86 6F gives 0x6F86, and
// an answer shorter than two bytes gives 0.
TEST(KaroStatusWords, ExtractReadsLowByteFirst) {
    CErrorKaro karo;
    struct Case {
        bytes answer;
        u16 sw;
    } cases[] = {
        {{}, 0},
        {{0x00}, 0},
        {{0x00, 0x90}, 0x9000},
        {{0x90, 0x00}, 0x0090},
        {{0x12, 0x34}, 0x3412},
        {{0xAA, 0xBB, 0x86, 0x6F}, 0x6F86},
    };
    for (const Case& c : cases)
        EXPECT_EQ(show(karo.extractSW(c.answer)), show(c.sw))
            << "answer of " << c.answer.size() << " bytes";
}

// Byte order decides success: 00 90 reads 0x9000 and succeeds, 90 00 reads 0x0090 and raises FFFF,
// and 86 6F reads 0x6F86, the shared Velt row.
TEST(KaroStatusWords, AnswerEndingInZeroNinetyIsSuccess) {
    CErrorKaro karo;
    EXPECT_EQ(show(outcome(karo, karo.extractSW({0x01, 0x02, 0x00, 0x90}))), "success");
    EXPECT_EQ(show(outcome(karo, karo.extractSW({0x01, 0x02, 0x90, 0x00}))), "FFFF");
    EXPECT_EQ(show(outcome(karo, karo.extractSW({0x86, 0x6F}))), "6A82");
}

// Velt takes the last two bytes high byte first, so 00 90 gives 0x0090 where Karo would read
// 0x9000.
TEST(VeltStatusWords, ExtractReadsHighByteFirst) {
    CErrorVelt velt;
    EXPECT_EQ(velt.extractSW({0x01, 0x90, 0x00}), 0x9000);
    EXPECT_EQ(velt.extractSW({0x00, 0x90}), 0x0090);
}
