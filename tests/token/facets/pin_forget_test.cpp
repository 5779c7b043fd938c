// The PIN facet of every family that reads the state of a PIN from the card, with two tokens
// on one simulated card: after the other token spent a try, the token told to forget the card
// reports nothing of what it had read, and its next select reads the card as a token opened
// anew would. The paths that follow the FIPS mode are made again from what the information
// facet then answers.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "apppin/pin_java.h"
#include "apppin/pin_minsa.h"
#include "apppin/pin_velt.h"
#include "cards/card_factory.h"
#include "cards/simulated_card.h"
#include "support/borrowed_card.h"
#include "support/hex.h"
#include "support/memory_facets.h"
#include "support/raised.h"

using namespace libapdu;
using namespace testing_support;

namespace {

struct Family {
    const char* card;
    u16 appletId;
    const char* pin;
};

const Family FAMILIES[] = {
    {"DataStore", 0x2205, "1234"}, {"Gost", 0x2202, "123456"}, {"Gost2", 0x2206, "123456"},
    {"Java", 0x2001, "1234"},      {"Minsa", 0x2204, "1234"},  {"Velt16", 0x1002, "1234"},
    {"Vuvizoduv", 0x2101, "1234"},
};

std::unique_ptr<IToken> tokenOn(simcards::SimulatedCard& card, u16 appletId) {
    std::unique_ptr<ISender> sender(new BorrowedCard(card));
    std::unique_ptr<IToken> token = IToken::create(sender);
    token->switchToApplet(appletId);
    return token;
}

void login(IToken& token, const std::string& pin) {
    token.pin()->select(token.pin()->pathUser());
    token.pin()->login(bytesOf(pin));
}

bool same(const CPinInfo& a, const CPinInfo& b) {
    return a.minLength == b.minLength && a.maxLength == b.maxLength &&
           a.triesLeft == b.triesLeft && a.triesMax == b.triesMax &&
           a.verifyState == b.verifyState;
}

void expectSame(const CPinInfo& info, const CPinInfo& expected) {
    EXPECT_EQ(info.minLength, expected.minLength);
    EXPECT_EQ(info.maxLength, expected.maxLength);
    EXPECT_EQ(info.triesLeft, expected.triesLeft);
    EXPECT_EQ(info.triesMax, expected.triesMax);
    EXPECT_EQ(info.verifyState, expected.verifyState);
}

// An information facet whose FIPS answer the test sets, as a reading of the card might have
// given it.
class FipsInfo : public IAppInfo {
public:
    bool isFips() override { return fips; }
    bool fips = false;
};

class FipsApplet : public MemoryApplet {
public:
    FipsApplet() : info(new FipsInfo) { m_info.reset(info); }
    FipsInfo* info;
};

}  // namespace

TEST(PinForgetCard, TheStateAnotherTokenChangedIsReadAfresh) {
    for (const Family& family : FAMILIES) {
        SCOPED_TRACE(family.card);
        std::unique_ptr<simcards::SimulatedCard> card = simcards::makeCard(family.card);
        std::unique_ptr<IToken> a = tokenOn(*card, family.appletId);
        std::unique_ptr<IToken> b = tokenOn(*card, family.appletId);
        ASSERT_EQ(raised([&] { login(*a, family.pin); }), NO_ERROR);
        ASSERT_EQ(a->pin()->info().verifyState, 0xFF);

        // The other token spends a try.
        EXPECT_NE(raised([&] { login(*b, "99999999"); }), NO_ERROR);
        a->forgetCard();
        std::unique_ptr<IToken> fresh = tokenOn(*card, family.appletId);
        fresh->pin()->select(fresh->pin()->pathUser());
        const CPinInfo now = fresh->pin()->info();
        // Nothing of what was read before: the state is unknown until the next select, or
        // read again from the card at once.
        const CPinInfo forgotten = a->pin()->info();
        EXPECT_TRUE(same(forgotten, CPinInfo()) || same(forgotten, now));

        a->pin()->select(a->pin()->pathUser());
        expectSame(a->pin()->info(), now);
    }
}

// The FIPS mode is the card's make-up, which no call of a token changes: the paths that follow
// it stay when the card is forgotten.
TEST(PinForgetCard, PathsThatFollowTheFipsModeStay) {
    struct Case {
        const char* what;
        std::function<std::unique_ptr<IAppPin>(IApplet*)> make;
        // The path that differs between the modes.
        std::function<path(IAppPin&)> telling;
        path plain;
        path fips;
    };
    const Case cases[] = {
        {"Java", [](IApplet* a) { return std::unique_ptr<IAppPin>(new CPinJava(a)); },
         [](IAppPin& p) { return dynamic_cast<CPinJava&>(p).pathUser2(); }, {}, {0x001A}},
        {"Minsa", [](IApplet* a) { return std::unique_ptr<IAppPin>(new CPinMinsa(a)); },
         [](IAppPin& p) { return dynamic_cast<CPinMinsa&>(p).pathUser2(); }, {}, {0x001A}},
        {"Velt", [](IApplet* a) { return std::unique_ptr<IAppPin>(new CPinVelt(a)); },
         [](IAppPin& p) { return p.pathUser(); }, {0x0001}, {0x0011}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FipsApplet applet;
        std::unique_ptr<IAppPin> pin = c.make(&applet);
        EXPECT_EQ(c.telling(*pin), c.plain);
        dynamic_cast<ICardMemory&>(*pin).forgetCard();
        EXPECT_EQ(c.telling(*pin), c.plain);
        applet.info->fips = true;
        EXPECT_EQ(c.telling(*pin), c.plain) << "the paths are made once";
        std::unique_ptr<IAppPin> onFipsCard = c.make(&applet);
        EXPECT_EQ(c.telling(*onFipsCard), c.fips);
    }
}
