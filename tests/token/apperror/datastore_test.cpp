/*
 * Checks how CErrorDataStore maps its own 67xx and 6Fxx status words and their neighbours, then
 * that every other status word gets the same outcome as under the common rules.
 */
#include "apperror/error_datastore.h"
#include "sw_outcome.h"

using namespace libapdu;
using namespace sw_testing;

TEST(DataStoreStatusWords, OwnRowsAndTheirNeighbours) {
    CErrorDataStore facet;
    expectOutcomes(facet, {
        {0x6700, 0x6B00}, {0x6701, 0x6A82}, {0x6702, 0x6400}, {0x6703, 0x6300},
        {0x6704, 0x6983}, {0x6705, 0x6300}, {0x6706, 0x6983}, {0x6707, 0x6300},
        {0x6708, 0x6A89}, {0x6709, 0x6900}, {0x670A, 0x6B00}, {0x670B, 0x6B00},
        {0x670C, 0x6B00}, {0x67FF, 0x6B00}, {0x6EFF, 0x6B00}, {0x6F00, 0x6400},
        {0x6F01, 0x6F00}, {0x6FFF, 0x6F00},
    });
}

TEST(DataStoreStatusWords, EverythingElseAsTheCommonRules) {
    CErrorDataStore facet;
    // These are the words the class reads itself: 6701 through 670B, and 6F00, which gives 6400
    // where the common rules give 6F00.
    expectGenericOutside(facet, [](u16 sw) {
        return (sw >= 0x6701 && sw <= 0x670B) || sw == 0x6F00;
    });
}
