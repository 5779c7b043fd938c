// Two tokens on one Vuvizoduv card, as the provider opens one per handle. Between two calls
// of one token the other may move the card or change what is on it; the token told to
// forget the card reads it afresh and acts on what its caller chose: the PIN object it
// selected, the file or directory it selected.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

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

const path FIRST = {0xE00E, 0x0B00, 0x0A17};
const path SECOND = {0xE00E, 0x0B00, 0x0A18};
const u16 F001 = 0xF001;
const u16 F003 = 0xF003;
const u16 F006 = 0xF006;

// A card holding two containers, and two tokens on it with the user logged in.
struct TwoTokens {
    TwoTokens()
        : card(simcards::makeCard("Vuvizoduv")), vuv(*card->applet<VuvizoduvApplet>()),
          a(tokenOn(*card)), b(tokenOn(*card)) {
        // Every token selects the applet as it opens, which ends the card's session: both
        // are open before the login.
        loginUser(*a);
        storeFile(adapterOf(*a), FIRST, F003, contentOf(F003, 0x200), true);
        storeFile(adapterOf(*a), FIRST, F006, contentOf(F006, 0x10), true);
        storeFile(adapterOf(*a), SECOND, F001, contentOf(F001, 0x20), true);
    }

    std::unique_ptr<SimulatedCard> card;
    VuvizoduvApplet& vuv;
    std::unique_ptr<IToken> a;
    std::unique_ptr<IToken> b;
};

std::vector<u16> filesIn(IToken& token, const path& dir) {
    token.fs()->select(dir);
    return token.fs()->list(1);
}

}  // namespace

TEST(VuvizoduvForgetCard, TheFileSystemActsOnWhatItsCallerSelected) {
    struct Case {
        const char* what;
        // Token a's selection, then what token b does.
        std::function<void(TwoTokens&)> before;
        // Token a's operation after forgetCard, and what it must have done.
        std::function<void(TwoTokens&)> after;
    };
    const Case cases[] = {
        {"read the file selected",
         [](TwoTokens& t) {
             t.a->fs()->select(fileIn(FIRST, F006));
             readFile(adapterOf(*t.b), fileIn(FIRST, F003));
         },
         [](TwoTokens& t) { EXPECT_EQ(FileRead(adapterOf(*t.a)), contentOf(F006, 0x10)); }},
        {"a file made again, larger",
         [](TwoTokens& t) {
             t.a->fs()->select(fileIn(FIRST, F006));
             t.b->fs()->select(fileIn(FIRST, F006));
             t.b->fs()->remove();
             storeFile(adapterOf(*t.b), FIRST, F006, contentOf(0x1006, 0x40), true);
         },
         [](TwoTokens& t) {
             EXPECT_EQ(t.a->fs()->info().size, 0x40);
             EXPECT_EQ(FileRead(adapterOf(*t.a)), contentOf(0x1006, 0x40));
         }},
        {"list the directory selected",
         [](TwoTokens& t) {
             t.a->fs()->select(FIRST);
             t.b->fs()->select(SECOND);
         },
         [](TwoTokens& t) { EXPECT_EQ(t.a->fs()->list(1), (std::vector<u16>{F003, F006})); }},
        {"create in the directory selected",
         [](TwoTokens& t) {
             t.a->fs()->select(FIRST);
             t.b->fs()->select(SECOND);
         },
         [](TwoTokens& t) {
             t.a->fs()->create(0xF009, FileMakeFileInfo(adapterOf(*t.a), 0x20, true));
             EXPECT_EQ(filesIn(*t.b, FIRST), (std::vector<u16>{F003, F006, 0xF009}));
             EXPECT_EQ(filesIn(*t.b, SECOND), std::vector<u16>{F001});
         }},
        {"remove the file selected",
         [](TwoTokens& t) {
             t.a->fs()->select(fileIn(FIRST, F006));
             t.b->fs()->select(FIRST);
         },
         [](TwoTokens& t) {
             t.a->fs()->remove();
             EXPECT_EQ(filesIn(*t.b, FIRST), std::vector<u16>{F003});
         }},
        {"remove the file selected by its identifier",
         [](TwoTokens& t) {
             t.a->fs()->select(FIRST);
             t.a->fs()->selectByFID(F006);
             t.b->fs()->select(SECOND);
         },
         [](TwoTokens& t) {
             t.a->fs()->remove();
             EXPECT_EQ(filesIn(*t.b, FIRST), std::vector<u16>{F003});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TwoTokens t;
        c.before(t);
        t.a->forgetCard();
        c.after(t);
    }
}

TEST(VuvizoduvForgetCard, ThePinObjectSelectedIsTheOneVerifiedAndChanged) {
    TwoTokens t;
    IAppPin& pin = *t.a->pin();
    pin.select(pin.pathUser());
    // The other token leaves the card on the administrator's PIN object.
    t.b->pin()->select(t.b->pin()->pathAdmin());
    const u8 adminTries = t.vuv.pins().triesLeft(VuvizoduvPins::ADMIN);
    t.a->forgetCard();
    EXPECT_EQ(raised([&] { pin.login(bytesOf("1234")); }), NO_ERROR);
    EXPECT_TRUE(t.vuv.pins().isVerified(VuvizoduvPins::USER));
    EXPECT_EQ(t.vuv.pins().triesLeft(VuvizoduvPins::ADMIN), adminTries);

    t.b->pin()->select(t.b->pin()->pathAdmin());
    t.a->forgetCard();
    EXPECT_EQ(raised([&] { pin.change(bytesOf("5678")); }), NO_ERROR);
    EXPECT_EQ(raised([&] { loginUser(*t.b, "5678"); }), NO_ERROR);
}

// The login type is the card's make-up, which no call of a token changes: forgetting the card
// keeps the paths that follow it, and asking for them sends nothing (a reading of them would
// move the card between a caller's select and its create).
TEST(VuvizoduvForgetCard, ThePathsThatFollowTheLoginTypeStay) {
    TwoTokens t;
    EXPECT_EQ(t.a->pin()->pathUser(), (path{0x3F00, 0x0020}));
    t.a->forgetCard();
    const std::size_t sent = t.card->commandCount();
    EXPECT_EQ(t.a->pin()->pathUser(), (path{0x3F00, 0x0020}));
    EXPECT_EQ(t.a->pin()->pathAdmin(), (path{0x3F00, 0x0010}));
    EXPECT_EQ(t.card->commandCount(), sent);
}

TEST(VuvizoduvForgetCard, TwoTokensTakingTurnsBothKeepWorking) {
    TwoTokens t;
    // Calls as the bridge makes them, each token told to forget the card when the other
    // made the last call: a stores F003 again and again, b reads F006 between.
    IToken* last = nullptr;
    const auto call = [&](IToken& token, const std::function<void()>& body) {
        if (last && last != &token) token.forgetCard();
        body();
        last = &token;
    };
    for (u8 round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        const bytes data = pattern(0x200, round);
        call(*t.a, [&] {
            t.a->fs()->select(fileIn(FIRST, F003));
            t.a->fs()->write(data, 0);
        });
        call(*t.b, [&] {
            EXPECT_EQ(readFile(adapterOf(*t.b), fileIn(FIRST, F006)), contentOf(F006, 0x10));
        });
        call(*t.a, [&] { EXPECT_EQ(readFile(adapterOf(*t.a), fileIn(FIRST, F003)), data); });
        call(*t.b, [&] { EXPECT_EQ(readFile(adapterOf(*t.b), fileIn(FIRST, F003)), data); });
    }
}

// The select that should bring the card back to the caller's file breaks down part of the way:
// the card may stand anywhere, and the caller's file is still the one to act on. Retried, the
// remove selects it again the whole way and deletes that file, never the directory the card
// was left in with the other file in it.
TEST(VuvizoduvForgetCard, ARetryAfterABrokenSelectAgainActsOnTheCallersFile) {
    // The re-selection's commands: the home directory, the name, then the object.
    for (std::size_t broken = 1; broken <= 3; ++broken) {
        SCOPED_TRACE(broken);
        TwoTokens t;
        t.a->fs()->select(fileIn(FIRST, F006));
        t.b->fs()->select(FIRST);
        t.a->forgetCard();
        t.card->throwAt(t.card->commandCount() + broken);
        EXPECT_THROW(t.a->fs()->remove(), simcards::TransportFailure);
        t.a->fs()->remove();
        EXPECT_EQ(filesIn(*t.b, FIRST), std::vector<u16>{F003});
        EXPECT_EQ(readFile(adapterOf(*t.b), fileIn(FIRST, F003)), contentOf(F003, 0x200));
    }
}

// A create after a select that failed part of the way goes into the directory the caller
// last selected, not wherever the broken select left the card.
TEST(VuvizoduvForgetCard, AFailedSelectLeavesTheCallersSelectionToActOn) {
    for (std::size_t broken = 1; broken <= 3; ++broken) {
        SCOPED_TRACE(broken);
        TwoTokens t;
        t.a->fs()->select(FIRST);
        t.card->throwAt(t.card->commandCount() + broken);
        EXPECT_THROW(t.a->fs()->select(fileIn(SECOND, F001)), simcards::TransportFailure);
        t.a->fs()->create(0xF009, FileMakeFileInfo(adapterOf(*t.a), 0x20, true));
        EXPECT_EQ(filesIn(*t.b, FIRST), (std::vector<u16>{F003, F006, 0xF009}));
        EXPECT_EQ(filesIn(*t.b, SECOND), std::vector<u16>{F001});
    }
}
