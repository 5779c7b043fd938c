// After a step that failed, the same Velt token goes on once the card answers again. The PIN
// paths follow the token's FIPS mode, which the first path question asks of the card; when
// the transport breaks on it, the next question asks again instead of leaving the facet
// without a user PIN.
#include <gtest/gtest.h>

#include <string>

#include "cards/simulated_card.h"
#include "support/raised.h"
#include "velt_on_card.h"

using namespace libapdu;
using namespace testing_support;
using velt_card::OnCard;

namespace {

class EveryMode : public ::testing::TestWithParam<const char*> {};

}  // namespace

TEST_P(EveryMode, ALoginAfterTheTransportBrokeOnTheFipsQuestionLogsIn) {
    OnCard t(GetParam());
    const std::string pin = simcards::VeltApplet::DEFAULT_USER_PIN;
    // The first command of the login is the FIPS question.
    t.card->throwAt(t.card->commandCount() + 1);
    EXPECT_THROW(t.login(pin), simcards::TransportFailure);

    EXPECT_EQ(raised([&] { t.login(pin); }), NO_ERROR);
    EXPECT_EQ(t.pin().info().verifyState, 0xFF);
    EXPECT_EQ(t.pin().pathUser(), (path{t.velt->fips() ? u16{0x0011} : u16{0x0001}}));
}

INSTANTIATE_TEST_SUITE_P(Velt, EveryMode, ::testing::Values("Velt16", "Velt42Fips"));
