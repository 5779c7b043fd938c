/*
 * CErrorVuvizoduv must raise 0x6400 for status word 0x6B00 and read every other status word, its
 * neighbours included, as the common rules do.
 */
#include "apperror/error_vuvizoduv.h"
#include "sw_outcome.h"

using namespace libapdu;
using namespace sw_testing;

TEST(VuvizoduvStatusWords, WrongParameterMeansOutOfSpace) {
    CErrorVuvizoduv facet;
    expectOutcomes(facet, {
        {0x6B00, 0x6400}, {0x6AFF, 0x6B00}, {0x6B01, 0xFFFF}, {0x6A84, 0x6400},
        {0x6700, 0x6B00}, {0x6C00, 0x6B00},
    });
}

TEST(VuvizoduvStatusWords, EverythingElseAsTheCommonRules) {
    CErrorVuvizoduv facet;
    expectGenericOutside(facet, [](u16 sw) { return sw == 0x6B00; });
}
