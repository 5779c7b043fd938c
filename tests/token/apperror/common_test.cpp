// What every status-word class shares: the common rules under the family rows, and the
// reading of answers too short to hold a status word.
#include <memory>

#include "apperror/error_datastore.h"
#include "apperror/error_gost.h"
#include "apperror/error_gost2.h"
#include "apperror/error_java.h"
#include "apperror/error_karo.h"
#include "apperror/error_minsa.h"
#include "apperror/error_velt.h"
#include "apperror/error_vuvizoduv.h"
#include "sw_outcome.h"

using namespace libapdu;
using namespace sw_testing;

namespace {

// name labels failures through SCOPED_TRACE, and make gives each check a fresh instance.
struct Family {
    const char* name;
    std::unique_ptr<IAppError> (*make)();
};

// Lets the table hold one factory per class without writing a lambda for each.
template <typename T>
std::unique_ptr<IAppError> make() {
    return std::make_unique<T>();
}

// Every class that reads status words through the common rules.
const Family COMMON_RULE_FAMILIES[] = {
    {"IAppError", make<IAppError>},           {"CErrorDataStore", make<CErrorDataStore>},
    {"CErrorGost", make<CErrorGost>},         {"CErrorVuvizoduv", make<CErrorVuvizoduv>},
    {"CErrorJava", make<CErrorJava>},         {"CErrorMinsa", make<CErrorMinsa>},
    {"CErrorVelt", make<CErrorVelt>},         {"CErrorKaro", make<CErrorKaro>},
};

}  // namespace

// Examples of the common rules: 9000, 9012 and 6110 succeed; 63xx gives 6300 except 6381, which
// gives 6400; 6A7F and 6A81 give 6B00; 6986 gives 6A82; 6981 gives 6283; and 0000 and 9100 are
// unrecognised (FFFF).
TEST(EveryFamily, CommonRulesShowThroughTheFamilyRows) {
    const std::vector<SWCase> cases = {
        {0x9000, OK},     {0x9012, OK},     {0x6110, OK},     {0x6300, 0x6300},
        {0x63C2, 0x6300}, {0x6381, 0x6400}, {0x6A84, 0x6400}, {0x6A80, 0x6A80},
        {0x6A7F, 0x6B00}, {0x6A81, 0x6B00}, {0x6B01, 0xFFFF}, {0x6986, 0x6A82},
        {0x6981, 0x6283}, {0x6983, 0x6983}, {0x0000, 0xFFFF}, {0x9100, 0xFFFF},
    };
    for (const Family& family : COMMON_RULE_FAMILIES) {
        SCOPED_TRACE(family.name);
        expectOutcomes(*family.make(), cases);
    }
}

// CErrorGost2 is left out of the common table because it reads these same status words
// differently: most of them give FFFF.
TEST(EveryFamily, Gost2KeepsItsOwnReadingOfTheCommonExamples) {
    CErrorGost2 gost2;
    expectOutcomes(gost2, {
        {0x9000, OK},     {0x9012, 0xFFFF}, {0x6110, 0xFFFF}, {0x6300, 0xFFFF},
        {0x63C2, 0xFFFF}, {0x6381, 0xFFFF}, {0x6A84, 0x6A84}, {0x6A80, 0xFFFF},
        {0x6983, 0xFFFF}, {0x6986, 0xFFFF}, {0x6981, 0xFFFF}, {0x0000, 0xFFFF},
    });
}

// An answer shorter than two bytes gives the status word 0, which every class, Gost2 included,
// reads as FFFF.
TEST(EveryFamily, AnswerWithoutStatusWordIsUnrecognised) {
    std::vector<Family> all(std::begin(COMMON_RULE_FAMILIES), std::end(COMMON_RULE_FAMILIES));
    all.push_back({"CErrorGost2", make<CErrorGost2>});
    const bytes shortAnswers[] = {{}, {0x90}, {0x00}};
    for (const Family& family : all) {
        SCOPED_TRACE(family.name);
        std::unique_ptr<IAppError> facet = family.make();
        for (const bytes& answer : shortAnswers) {
            const u16 sw = facet->extractSW(answer);
            EXPECT_EQ(sw, 0) << answer.size() << "-byte answer";
            EXPECT_EQ(show(outcome(*facet, sw)), "FFFF") << answer.size() << "-byte answer";
        }
    }
}
