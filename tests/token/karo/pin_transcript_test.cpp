// The Karo PIN facet: one user PIN, no state kept, the PIN preceded by its length, the card's
// two words for a wrong PIN, and the logout that every change ends with before its own
// status word is judged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "karo_script.h"
#include "support/raised.h"

using namespace libapdu;
using namespace karotest;
using namespace testing_support;

namespace {

const char* const LOGOUT = "00 DC 00 00 01 00";

bool same(const CPinInfo& a, const CPinInfo& b) {
    return a.minLength == b.minLength && a.maxLength == b.maxLength && a.triesLeft == b.triesLeft &&
           a.triesMax == b.triesMax && a.verifyState == b.verifyState;
}

CPinInfo fixedInfo() {
    CPinInfo i;
    i.minLength = 4;
    i.maxLength = 16;
    return i;
}

}  // namespace

TEST(KaroPin, PathsEncodingSelectAndTheFixedState) {
    Karo k;
    IAppPin& pin = *k.applet.pin();
    EXPECT_EQ(pin.pathUser(), path{0x0001});
    EXPECT_TRUE(pin.pathAdmin().empty());
    EXPECT_TRUE(pin.pathGlobal().empty());
    EXPECT_EQ(pin.encoding(), 2);
    EXPECT_EQ(raised([&] { pin.select({0x0001}); }), NO_ERROR);
    for (const path& p : {path{}, path{0x0002}, path{0x3F00, 0x0001}, path{0x0001, 0x0001}})
        EXPECT_EQ(raised([&] { pin.select(p); }), 0x6A82);
    EXPECT_EQ(raised([&] { pin.externalLogin(hex("31")); }), 0xFACE);
    EXPECT_EQ(raised([&] { pin.unblock(hex("31")); }), 0xFACE);
    EXPECT_EQ(raised([&] { pin.challengeGet(); }), 0xFACE);
    EXPECT_TRUE(k.card.script()->sent.empty());

    k.card.expect("00 20 00 00 05 04 31 32 33 34", OK).expect(LOGOUT, OK);
    EXPECT_TRUE(same(pin.info(), fixedInfo()));
    pin.login(hex("31 32 33 34"));
    EXPECT_TRUE(same(pin.info(), fixedInfo()));
    pin.logout();
    EXPECT_TRUE(same(pin.info(), fixedInfo()));
}

TEST(KaroPin, LoginReadsBothOfTheCardsWrongPinWordsAsAWrongPin) {
    struct Case {
        std::string answer;
        int code;
    };
    const std::vector<Case> cases = {
        {"00 90", NO_ERROR}, {"82 69", 0x6300}, {"16 64", 0x6300},
        {"83 69", 0x6983},   {"86 6F", 0x6A82}, {"69 82", 0xFFFF},
    };
    for (const Case& c : cases) {
        Karo k;
        k.card.expect("00 20 00 00 05 04 31 32 33 34", c.answer);
        EXPECT_EQ(raised([&] { k.applet.pin()->login(hex("31 32 33 34")); }), c.code) << c.answer;
    }
}

TEST(KaroPin, ChangeSendsItsLogoutBeforeItsStatusWordIsJudged) {
    struct Case {
        std::string changeAnswer;
        std::string logoutAnswer;
        int code;
    };
    const std::vector<Case> cases = {
        {"00 90", "00 90", NO_ERROR},
        {"16 64", "00 90", 0x6300},
        // Only the login reads 6982 as a wrong PIN.
        {"82 69", "00 90", 0x6900},
        {"83 69", "00 90", 0x6983},
        // A refused logout is what the caller hears, whatever the change's word was.
        {"00 90", "82 69", 0x6900},
        {"16 64", "50 98", 0x6F00},
    };
    for (const Case& c : cases) {
        Karo k;
        k.card.expect("00 D4 00 00 05 04 35 36 37 38", c.changeAnswer)
            .expect(LOGOUT, c.logoutAnswer);
        EXPECT_EQ(raised([&] { k.applet.pin()->change(hex("35 36 37 38")); }), c.code)
            << c.changeAnswer << " / " << c.logoutAnswer;
        EXPECT_EQ(k.card.script()->sent.size(), 2u);
    }
}

TEST(KaroPin, PinLengthsAreNotCheckedAgainstTheFixedState) {
    Karo k;
    k.card.expect(join({hex("00 20 00 00 15 14"), bytes(20, 0x31)}), hex(OK))
        .expect("00 20 00 00 01 00", OK)
        .expect(join({hex("00 D4 00 00 FF FE"), bytes(254, 0x32)}), hex(OK))
        .expect(LOGOUT, OK);
    k.applet.pin()->login(bytes(20, 0x31));
    k.applet.pin()->login(bytes());
    k.applet.pin()->change(bytes(254, 0x32));
    // One more byte and the length no longer fits Lc: refused before anything is sent.
    EXPECT_EQ(raised([&] { k.applet.pin()->login(bytes(255, 0x31)); }), 0x6B00);
    EXPECT_EQ(raised([&] { k.applet.pin()->change(bytes(255, 0x31)); }), 0x6B00);
}

TEST(KaroPin, LogoutJudgesItsOwnWord) {
    Karo k;
    k.card.expect(LOGOUT, OK).expect(LOGOUT, "82 69");
    k.applet.pin()->logout();
    EXPECT_EQ(raised([&] { k.applet.pin()->logout(); }), 0x6900);
}
