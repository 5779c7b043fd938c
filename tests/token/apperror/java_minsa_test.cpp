// The Java and Minsa applets speak one dialect; both classes must read it alike.
#include <memory>

#include "apperror/error_java.h"
#include "apperror/error_minsa.h"
#include "sw_outcome.h"

using namespace libapdu;
using namespace sw_testing;

namespace {

// Pairs of status word and the code raiseSW must raise; 0x6700, 0x670A, 0x670F, 0x66FF and 0x6800
// lie outside namedByJava, so the common-rules test checks them as well.
const std::vector<SWCase> JAVA_DIALECT = {
    {0x6700, 0x6B00}, {0x6701, 0x6283}, {0x6702, 0x6F00}, {0x6703, 0x6A89},
    {0x6704, 0x6B00}, {0x6705, 0x6300}, {0x6706, 0x6B00}, {0x6707, 0x6A82},
    {0x6708, 0x6B00}, {0x6709, 0x6B00}, {0x670A, 0x6B00}, {0x670F, 0x6B00},
    {0x6710, 0x6F00}, {0x6715, 0x6F00}, {0x6720, 0x6F00}, {0x6721, 0x6B00},
    {0x6722, 0x6F00}, {0x6723, 0x6B00}, {0x6724, 0x6F00}, {0x6725, 0x6B00},
    {0x6726, 0x6F00}, {0x672B, 0x6F00}, {0x6730, 0x6F00}, {0x6731, 0x6B00},
    {0x6732, 0x6F00}, {0x6733, 0x6F00}, {0x6734, 0x6A82}, {0x6735, 0x6400},
    {0x6736, 0x6900}, {0x6737, 0x6F00}, {0x6780, 0x6F00}, {0x67FF, 0x6F00},
    {0x66FF, 0x6900}, {0x6800, 0x6B00},
};

// The gap 0x670A to 0x670F stays unnamed: 0x670C, for one, is held to the common rules, while
// 0x6710 is skipped.
bool namedByJava(u16 sw) {
    return (sw >= 0x6701 && sw <= 0x6709) || (sw >= 0x6710 && sw <= 0x67FF);
}

// Typed over both classes, each test runs once per class on a default-constructed facet.
template <typename Facet>
class JavaDialect : public ::testing::Test {};

using JavaDialectClasses = ::testing::Types<CErrorJava, CErrorMinsa>;
TYPED_TEST_SUITE(JavaDialect, JavaDialectClasses);

}  // namespace

TYPED_TEST(JavaDialect, OwnRowsAndTheirNeighbours) {
    TypeParam facet;
    expectOutcomes(facet, JAVA_DIALECT);
}

// Sweeps all 65536 status words, skipping only the named ones.
TYPED_TEST(JavaDialect, EverythingElseAsTheCommonRules) {
    TypeParam facet;
    expectGenericOutside(facet, namedByJava);
}
