// The FIPS key change on the simulated FIPS cards: fifteen key sets under secure messaging
// with two logins between them and one marker, and what a failure at each command leaves.
#include <gtest/gtest.h>

#include "applet_java.h"
#include "applet_minsa.h"
#include "cards/applet_java_family.h"
#include "cards/applet_java_keys.h"
#include "cards/card_factory.h"
#include "java_test_support.h"
#include "support/hex.h"
#include "support/raised.h"

using namespace libapdu;
using namespace testing_support;

namespace {

using javatest::SimFamily;

const char* const OLD_PIN = simcards::JavaFamilyApplet::DEFAULT_USER_PIN;
const char* const NEW_PIN = "5678";

int login(IToken& token, const char* pin) {
    return raised([&] {
        token.pin()->select(token.pin()->pathUser());
        token.pin()->login(bytesOf(pin));
    });
}

class FipsChange : public ::testing::TestWithParam<SimFamily> {
protected:
    // A token logged in with the old PIN, its user PIN selected as the bridge leaves it
    // before a change; the number of commands the card has seen so far.
    std::size_t prepare(javatest::OpenToken& open) {
        open = javatest::openCard(GetParam().card, GetParam().appletId);
        EXPECT_EQ(login(*open.token, OLD_PIN), NO_ERROR);
        open.token->pin()->select(open.token->pin()->pathUser());
        return open.card->commandCount();
    }
};

INSTANTIATE_TEST_SUITE_P(Families, FipsChange,
                         ::testing::Values(javatest::JAVA_FIPS_CARD, javatest::MINSA_FIPS_CARD),
                         [](const auto& info) { return javatest::nameOf(info.param); });

}  // namespace

TEST_P(FipsChange, FifteenSecuredKeySetsTwoLoginsOneMarker) {
    javatest::OpenToken open;
    const std::size_t start = prepare(open);
    open.token->pin()->change(bytesOf(NEW_PIN));

    std::vector<u8> keySets;
    std::vector<u8> logins;
    std::size_t markers = 0;
    const auto& log = open.card->log();
    for (std::size_t i = start; i < log.size(); ++i) {
        const bytes& c = log[i].command;
        if (c[0] == 0x84 && c[1] == GetParam().changeIns) keySets.push_back(c[3]);
        if (c[0] == 0x80 && c[1] == GetParam().loginIns) logins.push_back(c[3]);
        if (c[0] == 0x80 && c[1] == GetParam().markerIns) ++markers;
        EXPECT_FALSE(c[0] == 0x80 && c[1] == GetParam().changeIns) << "a key set in plain";
    }
    EXPECT_EQ(keySets, (std::vector<u8>{0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x11, 0x12, 0x13, 0x14,
                                        0x15, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E}));
    EXPECT_EQ(logins, (std::vector<u8>{0x1A, 0x11}));
    EXPECT_EQ(markers, 1u);
    EXPECT_EQ(log.back().command[1], GetParam().markerIns);

    // The user's references hold the new PIN's keys; the second user PIN's hold keys that
    // are neither the old PIN's nor the new one's.
    auto* applet = open.card->applet<simcards::JavaFamilyApplet>();
    const bytes salt = applet->salt();
    for (u8 i = 0; i < 5; ++i) {
        EXPECT_EQ(applet->pin(static_cast<u8>(0x11 + i))->key,
                  simcards::javaCardKey(bytesOf(NEW_PIN), salt, i));
        EXPECT_NE(applet->pin(static_cast<u8>(0x1A + i))->key,
                  simcards::javaCardKey(bytesOf(NEW_PIN), salt, i));
    }
    // The facet is left on the user PIN, verified; the last five key sets travelled in the
    // session of its new keys.
    EXPECT_EQ(open.token->pin()->info().verifyState, 0xFF);

    auto reopened = javatest::reopen(*open.card, GetParam().appletId);
    EXPECT_EQ(login(*reopened, OLD_PIN), 0x6300);
    EXPECT_EQ(login(*reopened, NEW_PIN), NO_ERROR);
}

TEST_P(FipsChange, AFailureAtAnyCommandStopsTheChangeWithNothingRolledBack) {
    javatest::OpenToken whole;
    const std::size_t start = prepare(whole);
    whole.token->pin()->change(bytesOf(NEW_PIN));
    const std::size_t total = whole.card->commandCount() - start;
    // The command (counted from 1) that gives the user PIN its new login key.
    std::size_t userKey = 0;
    for (std::size_t i = start; i < whole.card->log().size() && userKey == 0; ++i) {
        const bytes& c = whole.card->log()[i].command;
        if (c[0] == 0x84 && c[1] == GetParam().changeIns && c[3] == 0x11) userKey = i - start + 1;
    }
    ASSERT_NE(userKey, 0u);

    for (std::size_t k = 1; k <= total; ++k) {
        SCOPED_TRACE(k);
        javatest::OpenToken open;
        const std::size_t at = prepare(open);
        open.card->failAt(at + k, 0x6F00);
        EXPECT_EQ(raised([&] { open.token->pin()->change(bytesOf(NEW_PIN)); }), 0x6F00);
        // Whatever was written stays written: the user PIN is the new one once its login
        // key was set, the old one before.
        auto reopened = javatest::reopen(*open.card, GetParam().appletId);
        const bool changed = k > userKey;
        EXPECT_EQ(login(*reopened, changed ? NEW_PIN : OLD_PIN), NO_ERROR);
        EXPECT_EQ(login(*reopened, changed ? OLD_PIN : NEW_PIN), 0x6300);
    }
}

TEST_P(FipsChange, AChangeAfterTheTransportBrokeOnTheFipsQuestionSetsEveryReference) {
    // A token that asked nothing yet: its first PIN question reads the FIPS flag, whose
    // answer decides the second user PIN through which the change goes.
    std::unique_ptr<simcards::SimulatedCard> card = simcards::makeCard(GetParam().card);
    std::unique_ptr<ISender> sender(new javatest::BorrowedCard(*card));
    std::unique_ptr<IToken> token = IToken::create(sender);
    token->switchToApplet(GetParam().appletId);
    card->throwAt(card->commandCount() + 1);
    EXPECT_THROW(login(*token, OLD_PIN), simcards::TransportFailure);

    ASSERT_EQ(login(*token, OLD_PIN), NO_ERROR);
    token->pin()->select(token->pin()->pathUser());
    EXPECT_EQ(raised([&] { token->pin()->change(bytesOf(NEW_PIN)); }), NO_ERROR);
    auto reopened = javatest::reopen(*card, GetParam().appletId);
    EXPECT_EQ(login(*reopened, NEW_PIN), NO_ERROR);
}

TEST_P(FipsChange, LogoutLeavesNoKeysOfTheSessionPutAside) {
    // The change puts the old PIN's session keys aside while it derives the new ones; after
    // the logout no table of the packing facet may still hold them.
    std::unique_ptr<simcards::SimulatedCard> card = simcards::makeCard(GetParam().card);
    javatest::BorrowedCard sender(*card);
    std::unique_ptr<IApplet> applet;
    if (GetParam().appletId == 0x2001)
        applet.reset(new CAppletJava(&sender));
    else
        applet.reset(new CAppletMinsa(&sender));
    applet->selectTokenApp();
    IAppPin* pin = applet->pin();
    pin->select(pin->pathUser());
    pin->login(bytesOf(OLD_PIN));
    pin->select(pin->pathUser());
    pin->change(bytesOf(NEW_PIN));
    pin->logout();

    applet->pack()->keyRestore();
    for (std::size_t slot = 0; slot < 5; ++slot)
        EXPECT_EQ(raised([&] { applet->pack()->keyGet(slot); }), 0x6900) << slot;
}
