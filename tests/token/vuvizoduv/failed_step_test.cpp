// After a step that failed, the same Vuvizoduv token goes on once the card answers again. The
// PIN facet reads the token's login type on first use; a reading that failed (refused, the
// transport broken, the answer lost) is made again by the next call, and nothing is sent on
// the strength of the half-read paths: no login against the master file, no key file guarded
// by reference 00, none made in the directory the reading moved the card to.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "card_tokens.h"
#include "cards/applet_vuvizoduv.h"
#include "cards/card_factory.h"
#include "libapdu.helper.h"
#include "support/container_files.h"
#include "support/hex.h"
#include "support/raised.h"

using namespace libapdu;
using namespace testing_support;
using namespace vuvtest;
using simcards::SimulatedCard;
using simcards::VuvizoduvApplet;
using simcards::VuvizoduvPins;

namespace {

const char* const SELECT_LOGIN_TYPE = "80 A4 08 0C 06 3F 00 30 00 30 02 00";
const path PRIVATE_DIR = {0x3F00, 0x3000, 0x3002};
const path PUBLIC_DIR = {0x3F00, 0x3000, 0x3001};

struct Fault {
    const char* what;
    // Arms the fault for the card's command of that number.
    std::function<void(SimulatedCard&, std::size_t)> arm;
};

const Fault FAULTS[] = {
    {"refused", [](SimulatedCard& c, std::size_t n) { c.failAt(n, 0x6A82); }},
    {"transport broken", [](SimulatedCard& c, std::size_t n) { c.throwAt(n); }},
    {"answer lost", [](SimulatedCard& c, std::size_t n) { c.loseAnswerAt(n, 0x9000); }},
    {"answer lost, an error seen",
     [](SimulatedCard& c, std::size_t n) { c.loseAnswerAt(n, 0x6F00); }},
};

// Fails the token's next command, which must be the reading of the login type, and runs the
// call, which must fail.
void failTheLoginTypeReading(SimulatedCard& card, const Fault& fault,
                             const std::function<void()>& call) {
    const std::size_t next = card.commandCount() + 1;
    const std::size_t logged = card.log().size();
    fault.arm(card, next);
    EXPECT_TRUE(fails(call));
    ASSERT_GT(card.log().size(), logged);
    EXPECT_EQ(toHex(card.log()[logged].command), SELECT_LOGIN_TYPE);
}

}  // namespace

TEST(VuvizoduvFailedStep, ALoginAfterTheLoginTypeWasNotReadReadsItAgain) {
    for (const Fault& fault : FAULTS) {
        SCOPED_TRACE(fault.what);
        std::unique_ptr<SimulatedCard> card = simcards::makeCard("Vuvizoduv");
        auto& vuv = *card->applet<VuvizoduvApplet>();
        std::unique_ptr<IToken> token = tokenOn(*card);
        failTheLoginTypeReading(*card, fault, [&] { loginUser(*token); });
        EXPECT_FALSE(vuv.pins().isVerified(VuvizoduvPins::USER));

        EXPECT_EQ(raised([&] { loginUser(*token); }), NO_ERROR);
        EXPECT_TRUE(vuv.pins().isVerified(VuvizoduvPins::USER));
        EXPECT_EQ(token->pin()->pathUser(), (path{0x3F00, 0x0020}));
        EXPECT_EQ(token->pin()->pathAdmin(), (path{0x3F00, 0x0010}));
    }
}

TEST(VuvizoduvFailedStep, AKeyFileAfterTheLoginTypeWasNotReadIsTheUsersAndWhereTheCallerChose) {
    for (const Fault& fault : FAULTS) {
        SCOPED_TRACE(fault.what);
        std::unique_ptr<SimulatedCard> card = simcards::makeCard("Vuvizoduv");
        auto& vuv = *card->applet<VuvizoduvApplet>();
        // Another token logs the user in; this one has not read the login type yet.
        std::unique_ptr<IToken> token = tokenOn(*card);
        loginUser(*tokenOn(*card));
        const CFileInfo keyFile(4, 128, 0, 0);
        token->fs()->select(PUBLIC_DIR);
        // The key file's template asks for the user's reference first, which selects the
        // private directory.
        failTheLoginTypeReading(*card, fault, [&] { token->fs()->create(0x0042, keyFile); });

        // Tried again, without a new select.
        token->fs()->create(0x0042, keyFile);
        EXPECT_EQ(vuv.tree().find(joined(PRIVATE_DIR, {0x0042})), nullptr);
        const simcards::VuvizoduvObject* made = vuv.tree().find(joined(PUBLIC_DIR, {0x0042}));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->attributes, hex("00 00 00 FF 00 FF 00 20 00 20 00 00 00 20"));
    }
}

TEST(VuvizoduvFailedStep, ABiometricObjectAfterTheLoginTypeWasNotReadReportsThePinObjectsTries) {
    for (const Fault& fault : FAULTS) {
        SCOPED_TRACE(fault.what);
        std::unique_ptr<SimulatedCard> card = simcards::makeCard("Vuvizoduv");
        card->applet<VuvizoduvApplet>()->setLoginType(0x23);
        std::unique_ptr<IToken> token = tokenOn(*card);
        IAppPin& pin = *token->pin();
        failTheLoginTypeReading(*card, fault, [&] { pin.select(pin.pathUser()); });

        pin.select(pin.pathUser());
        EXPECT_EQ(pin.pathUser(), (path{0x3F00, 0x0023}));
        // The tries stand in the PIN object 0020.
        EXPECT_EQ(pin.info().triesLeft, 5);
        EXPECT_EQ(pin.info().triesMax, 5);
    }
}
