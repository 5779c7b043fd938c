/*
 * Drives IToken over ScriptedSender. That transport answers expected commands with scripted
 * replies and records, in a shared script, what was sent and how many times it was destroyed. The
 * token takes the sender out of a unique_ptr and keeps a current applet, whose facets it hands
 * out. These tests check which calls change that applet, which calls send commands, and the order
 * of destruction. Failures are seen through raised as status codes.
 */
#include <gtest/gtest.h>

#include <typeinfo>

#include "libapdu.h"
#include "support/raised.h"
#include "support/scripted_sender.h"

using namespace libapdu;
using namespace testing_support;

namespace {

// The applet identifier used throughout, and the select command the token is expected to send for
// it.
const u16 GOST = 0x2202;
const char* GOST_SELECT = "00 A4 04 00 0A A0 00 00 04 48 01 01 01 06 02";

// Keeps a raw pointer to the sender so tests can script it after ownership has passed to the
// token.
struct TokenOverScript {
    std::shared_ptr<ScriptedSender::Script> script = std::make_shared<ScriptedSender::Script>();
    // A plain new, because the constructor moves it into a unique_ptr at once. create must leave
    // that unique_ptr null, which the constructor checks.
    ScriptedSender* sender = new ScriptedSender(script);
    std::unique_ptr<IToken> token;

    TokenOverScript() {
        std::unique_ptr<ISender> owned(sender);
        token = IToken::create(owned);
        EXPECT_EQ(owned, nullptr);
    }
};

}  // namespace

// With no sender, every selection call fails with 0xFACE and sender() stays null.
TEST(Token, WithoutSenderEverySelectionRaisesFace) {
    std::unique_ptr<ISender> none;
    std::unique_ptr<IToken> token = IToken::create(none);
    EXPECT_EQ(raised([&] { token->selectApplet(GOST); }), 0xFACE);
    EXPECT_EQ(raised([&] { token->switchToApplet(GOST); }), 0xFACE);
    EXPECT_EQ(raised([&] { token->useAsApplet(GOST); }), 0xFACE);
    EXPECT_EQ(raised([&] { token->checkIfExist(GOST); }), 0xFACE);
    EXPECT_EQ(token->sender(), nullptr);
    // The plain applet stays: its file system answers every operation with 0xFACE.
    EXPECT_EQ(raised([&] { token->fs()->select(path{0x3F00}); }), 0xFACE);
}

// 0x3000 is refused with 0xFACE, and fs() returns the same object as before, so the GOST applet
// stays current.
TEST(Token, UnknownIdentifierKeepsTheCurrentApplet) {
    TokenOverScript t;
    t.sender->expect(GOST_SELECT, "90 00");
    t.token->switchToApplet(GOST);
    IAppFS* before = t.token->fs();
    EXPECT_EQ(raised([&] { t.token->switchToApplet(0x3000); }), 0xFACE);
    EXPECT_EQ(t.token->fs(), before);
}

// A 6A 82 reply comes back as the code 0x6A82, yet fs() is no longer the plain applet's, so the
// new applet is already current.
TEST(Token, RefusedSelectLeavesTheNewAppletCurrent) {
    TokenOverScript t;
    IAppFS* plain = t.token->fs();
    t.sender->expect(GOST_SELECT, "6A 82");
    EXPECT_EQ(raised([&] { t.token->switchToApplet(GOST); }), 0x6A82);
    EXPECT_NE(t.token->fs(), plain);
}

// useAsApplet makes the applet current without sending anything, so the script's sent log stays
// empty.
TEST(Token, UseAsAppletSendsNothing) {
    TokenOverScript t;
    t.token->useAsApplet(GOST);
    EXPECT_TRUE(t.script->sent.empty());
}

// checkIfExist turns the select reply into a bool: 90 00 gives true and 6A 82 gives false. The
// plain applet stays current after both.
TEST(Token, CheckIfExistNeverChangesTheCurrentApplet) {
    TokenOverScript t;
    IAppFS* plain = t.token->fs();
    t.sender->expect(GOST_SELECT, "90 00").expect(GOST_SELECT, "6A 82");
    EXPECT_TRUE(t.token->checkIfExist(GOST));
    EXPECT_FALSE(t.token->checkIfExist(GOST));
    EXPECT_EQ(t.token->fs(), plain);
}

// The script lists the select and then a second command with a 14-byte reply plus 90 00, in that
// order.
TEST(Token, SelectAppletRunsSelectionThenStartUp) {
    TokenOverScript t;
    t.sender->expect(GOST_SELECT, "90 00")
        .expect("80 15 10 00 01 01", "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 90 00");
    t.token->selectApplet(GOST);
}

TEST(Token, SwitchToFileSystemReachesOnlyTheCurrentApplet) {
    TokenOverScript t;
    t.token->useAsApplet(GOST);
    IAppFS* gostFs = t.token->fs();
    t.token->switchToFileSystem(2);
    EXPECT_EQ(t.token->fs(), gostFs);
}

// The token owns the sender, so leaving the scope destroys it exactly once, as counted in the
// shared script.
TEST(Token, DestroyingTheTokenDestroysItsSenderOnce) {
    auto script = std::make_shared<ScriptedSender::Script>();
    {
        std::unique_ptr<ISender> owned(new ScriptedSender(script));
        std::unique_ptr<IToken> token = IToken::create(owned);
        token->useAsApplet(0x2205);
    }
    EXPECT_EQ(script->destroyed, 1);
    EXPECT_TRUE(script->sent.empty());
}

// Every facet accessor reaches the current applet, and for 0x2203 each facet call fails with
// 0xFACE. sender() still returns the transport that was handed in.
TEST(Token, FacetAccessorsOfTheTokenFollowTheApplet) {
    TokenOverScript t;
    t.token->useAsApplet(0x2203);  // Morvane offers no facet but the status words
    EXPECT_EQ(raised([&] { t.token->pin()->logout(); }), 0xFACE);
    EXPECT_EQ(raised([&] { t.token->info()->id(2); }), 0xFACE);
    EXPECT_EQ(raised([&] { t.token->label()->read(); }), 0xFACE);
    EXPECT_EQ(raised([&] { t.token->crypto()->remove(); }), 0xFACE);
    EXPECT_EQ(raised([&] { t.token->bio()->loginType(); }), 0xFACE);
    EXPECT_EQ(raised([&] { t.token->session()->endSession(); }), 0xFACE);
    EXPECT_EQ(t.token->sender(), t.sender);
}

// TokenToAdapter copies the current applet's facet pointers, so each one equals what the token
// returns.
TEST(TokenToAdapter, CollectsTheCurrentAppletsFacets) {
    TokenOverScript t;
    t.token->useAsApplet(GOST);
    CAdapter a = TokenToAdapter(t.token.get());
    EXPECT_EQ(a.fs, t.token->fs());
    EXPECT_EQ(a.pin, t.token->pin());
    EXPECT_EQ(a.info, t.token->info());
    EXPECT_EQ(a.crypto, t.token->crypto());
    EXPECT_EQ(a.label, t.token->label());
}

namespace {

// A transport that, while it is destroyed, looks at a facet of the token's applet: the
// applet must still be alive then (AddressSanitizer reports it otherwise).
class WatchingSender : public ScriptedSender {
public:
    // events is held by reference, so the vector must outlive the sender.
    WatchingSender(std::shared_ptr<Script> script, std::vector<std::string>& events)
        : ScriptedSender(std::move(script)), m_events(events) {}
    ~WatchingSender() override {
        m_events.push_back("sender");
        // typeid tells a plain IAppFS apart from a derived file system, so "family" means the
        // applet's own file system is still alive at this point.
        if (watched) m_events.push_back(typeid(*watched) == typeid(IAppFS) ? "plain" : "family");
    }
    // Set by the test once the token exists; while it is null, the destructor records only
    // "sender".
    IAppFS* watched = nullptr;

private:
    std::vector<std::string>& m_events;
};

}  // namespace

// Resetting the token must destroy the sender first. Its destructor then inspects the 0x2205
// applet's file system, which must still be alive and must not be the plain one.
TEST(Token, DestroysItsSenderBeforeTheAppletAndItsFacets) {
    std::vector<std::string> events;
    auto script = std::make_shared<ScriptedSender::Script>();
    WatchingSender* sender = new WatchingSender(script, events);
    std::unique_ptr<ISender> owned(sender);
    std::unique_ptr<IToken> token = IToken::create(owned);
    token->useAsApplet(0x2205);
    sender->watched = token->fs();
    token.reset();
    EXPECT_EQ(events, (std::vector<std::string>{"sender", "family"}));
}
