// The Vuvizoduv PIN and biometric facets against the simulated card: tries and blocking, the
// PIN change and unblock under secure messaging, tickets, fingers enrolled and matched, and
// the card's access conditions following what is verified.
#include <gtest/gtest.h>

#include <string>

#include "cards/applet_vuvizoduv.h"
#include "cards/card_factory.h"
#include "cards/sm_card_crypto.h"
#include "cards/vuvizoduv_ticket.h"
#include "libapdu.helper.h"
#include "support/hex.h"
#include "support/raised.h"
#include "vuvizoduv_fixture.h"

using namespace libapdu;
using namespace vuvtest;
using simcards::VuvizoduvApplet;
using simcards::VuvizoduvPins;
using namespace testing_support;

namespace {

std::string ticket(std::int32_t type, const std::u16string& pin,
                   const bytes& credential = VuvizoduvApplet::TICKET_CREDENTIAL) {
    simcards::TicketContents t;
    t.authType = type;
    t.credential = credential;
    t.pin = pin;
    return simcards::issueTicket(t);
}

class VuvizoduvSecurity : public ::testing::Test {
protected:
    VuvizoduvSecurity()
        : card(simcards::makeCard("Vuvizoduv")), vuv(*card->applet<VuvizoduvApplet>()),
          applet(card.get()) {
        applet.selectTokenApp();
    }

    IAppPin& pin() { return *applet.pin(); }
    IAppBio& bio() { return *applet.bio(); }

    int loginUser(const std::string& secret) {
        return raised([&] {
            pin().select(pin().pathUser());
            pin().login(bytesOf(secret));
        });
    }

    // Reading a file that only the user may read tells whether the card holds the user as
    // logged in.
    int readPrivate() {
        return raised([&] {
            applet.fs()->select({0x3F00, 0x3000, 0x3002, 0x7001});
            FileRead(AppletToAdapter(&applet));
        });
    }

    std::vector<bytes> sentSince(std::size_t count) const {
        std::vector<bytes> out;
        const auto& log = card->log();
        for (std::size_t i = log.size() - count; i < log.size(); ++i) out.push_back(log[i].command);
        return out;
    }

    std::unique_ptr<simcards::SimulatedCard> card;
    VuvizoduvApplet& vuv;
    FamilyApplet applet;
};

TEST_F(VuvizoduvSecurity, WrongPinsUntilTheCardBlocksIt) {
    vuv.tree().makeEf({0x3F00, 0x3000, 0x3002, 0x7001}, hex("01 02"), hex("00 20 00 20"));
    EXPECT_EQ(readPrivate(), 0x6900);
    EXPECT_EQ(loginUser("1234"), NO_ERROR);
    EXPECT_EQ(readPrivate(), NO_ERROR);
    EXPECT_EQ(pin().info().triesLeft, 5);

    // A wrong PIN also drops the verification the card held.
    EXPECT_EQ(loginUser("0000"), 0x6300);
    EXPECT_EQ(pin().info().triesLeft, 4);
    EXPECT_EQ(readPrivate(), 0x6900);
    // The card's own count, read anew.
    pin().select(pin().pathUser());
    EXPECT_EQ(pin().info().triesLeft, 4);
    EXPECT_EQ(pin().info().verifyState, 0);

    for (int i = 0; i < 4; ++i) EXPECT_EQ(loginUser("0000"), 0x6300);
    EXPECT_EQ(loginUser("0000"), 0x6983);
    EXPECT_EQ(loginUser("1234"), 0x6983);
    EXPECT_EQ(pin().info().triesLeft, 0);
}

TEST_F(VuvizoduvSecurity, LogoutAndAppletSelectionEndTheSession) {
    vuv.tree().makeEf({0x3F00, 0x3000, 0x3002, 0x7001}, hex("01 02"), hex("00 20 00 20"));
    ASSERT_EQ(loginUser("1234"), NO_ERROR);
    pin().logout();
    EXPECT_EQ(pin().info().verifyState, 0);
    EXPECT_EQ(readPrivate(), 0x6900);
    ASSERT_EQ(loginUser("1234"), NO_ERROR);
    applet.selectTokenApp();
    EXPECT_EQ(readPrivate(), 0x6900);
}

// The verify acts on the PIN object the card has selected. The user PIN selected, the card
// then moved by the file system and by the label: the login selects its PIN again, and the
// user PIN's tries stay whole.
TEST_F(VuvizoduvSecurity, ALoginAfterTheCardMovedSelectsItsPinAgain) {
    vuv.tree().makeEf({0x3F00, 0x3000, 0x3002, 0x7001}, hex("01 02"), hex("00 20 00 20"));
    const std::string user = "1234";
    pin().select(pin().pathUser());
    applet.fs()->select({0x3F00, 0x3000, 0x3002, 0x7001});
    EXPECT_EQ(raised([&] { pin().login(bytesOf(user)); }), NO_ERROR);
    EXPECT_EQ(readPrivate(), NO_ERROR);

    pin().select(pin().pathUser());
    applet.label()->read();
    EXPECT_EQ(raised([&] { pin().login(bytesOf(user)); }), NO_ERROR);
    pin().select(pin().pathUser());
    EXPECT_EQ(pin().info().triesLeft, pin().info().triesMax);
}

TEST_F(VuvizoduvSecurity, TheChangeTravelsUnderSecureMessaging) {
    ASSERT_EQ(loginUser("1234"), NO_ERROR);
    pin().select(pin().pathUser());
    const std::size_t before = card->log().size();
    pin().change(bytesOf("5678"));
    const std::vector<bytes> sent = sentSince(card->log().size() - before);
    // The key agreement (the group comes through GET RESPONSE), the protected command and
    // the end of the session.
    ASSERT_GE(sent.size(), 4u);
    EXPECT_EQ(sent.front(), hex("80 48 00 80 00"));
    const bytes& agreement = sent[sent.size() - 3];
    const bytes& protectedPin = sent[sent.size() - 2];
    EXPECT_EQ(bytes(agreement.begin(), agreement.begin() + 4), hex("80 86 00 00"));
    EXPECT_EQ(bytes(protectedPin.begin(), protectedPin.begin() + 4), hex("8C 24 00 00"));
    // The new PIN never travels in the clear.
    EXPECT_EQ(toHex(protectedPin).find("35 36 37 38"), std::string::npos);
    EXPECT_EQ(sent.back(), hex("80 86 FF FF"));
    EXPECT_EQ(vuv.secureMessaging().lastPlainCommand().raw,
              hex("80 24 00 00 09 62 81 06 81 04 35 36 37 38"));

    EXPECT_EQ(loginUser("1234"), 0x6300);
    EXPECT_EQ(loginUser("5678"), NO_ERROR);
}

TEST_F(VuvizoduvSecurity, TheCardRefusesAChangeOfAPinNotVerifiedOrOutOfItsLength) {
    pin().select(pin().pathUser());
    EXPECT_EQ(raised([&] { pin().change(bytesOf("5678")); }), 0x6900);
    ASSERT_EQ(loginUser("1234"), NO_ERROR);
    pin().select(pin().pathUser());
    EXPECT_EQ(raised([&] { pin().change(bytesOf("567")); }), 0x6A80);
    EXPECT_EQ(raised([&] { pin().change(bytesOf("12345678901234567")); }), 0x6A80);
    // Not under secure messaging: refused.
    bytes answer;
    card->send(hex("80 24 00 00 09 62 81 06 81 04 35 36 37 38"), answer);
    EXPECT_EQ(answer, hex("69 82"));
    EXPECT_EQ(loginUser("1234"), NO_ERROR);
}

TEST_F(VuvizoduvSecurity, TheAdministratorUnblocksTheUserPin) {
    for (int i = 0; i < 5; ++i) loginUser("0000");
    ASSERT_EQ(loginUser("1234"), 0x6983);
    // Without the administrator, the card does not open the reset.
    pin().select(pin().pathUser());
    EXPECT_EQ(raised([&] { pin().unblock(bytesOf("4321")); }), 0x6900);

    pin().select(pin().pathAdmin());
    pin().login(bytesOf("87654321"));
    pin().select(pin().pathUser());
    const std::size_t before = card->log().size();
    pin().unblock(bytesOf("4321"));
    EXPECT_EQ(card->log()[before].command, hex("80 2C 00 00 00"));
    EXPECT_EQ(loginUser("4321"), NO_ERROR);
    EXPECT_EQ(pin().info().triesLeft, 5);
}

TEST_F(VuvizoduvSecurity, ATicketForBothVerifiesBothObjects) {
    ASSERT_EQ(loginUser(ticket(0x25, u"1234")), NO_ERROR);
    EXPECT_TRUE(vuv.pins().isVerified(VuvizoduvPins::USER));
    EXPECT_TRUE(vuv.pins().isVerified(VuvizoduvPins::BIOMETRIC));
    EXPECT_EQ(pin().info().verifyState, 0xFF);

    // A credential the card does not know counts on the user PIN's tries.
    bytes other = VuvizoduvApplet::TICKET_CREDENTIAL;
    // Not the parity bit, which DES does not use.
    other.back() ^= 0x10;
    EXPECT_EQ(loginUser(ticket(0x23, u"", other)), 0x6300);
    EXPECT_EQ(vuv.pins().triesLeft(VuvizoduvPins::USER), 4);
    // A ticket with a stale PIN: the credential passes, the PIN does not.
    EXPECT_EQ(loginUser(ticket(0x25, u"9999")), 0x6300);
    EXPECT_TRUE(vuv.pins().isVerified(VuvizoduvPins::BIOMETRIC));
    EXPECT_FALSE(vuv.pins().isVerified(VuvizoduvPins::USER));
}

TEST_F(VuvizoduvSecurity, ABiometricLoginType) {
    vuv.setLoginType(0x23);
    vuv.tree().makeEf({0x3F00, 0x3000, 0x3002, 0x7001}, hex("01 02"), hex("00 23 00 23"));
    EXPECT_EQ(pin().pathUser(), (path{0x3F00, 0x0023}));
    pin().select(pin().pathUser());
    // The biometric object reports the tries of the PIN object 0020.
    EXPECT_EQ(pin().info().triesLeft, 5);
    EXPECT_EQ(pin().info().triesMax, 5);
    EXPECT_EQ(pin().info().verifyState, 0);
    // The PIN alone does not meet the condition.
    ASSERT_EQ(loginUser("1234"), NO_ERROR);
    EXPECT_EQ(readPrivate(), 0x6900);
    ASSERT_EQ(loginUser(ticket(0x23, u"")), NO_ERROR);
    EXPECT_EQ(readPrivate(), NO_ERROR);
    pin().select(pin().pathUser());
    EXPECT_EQ(pin().info().verifyState, 0xFF);
    EXPECT_EQ(bio().loginType(), 0x23u);
}

TEST_F(VuvizoduvSecurity, FingersEnrolledMatchedAndErased) {
    const bytes fingerTemplate = testing_support::repeat(0x3C, 300);
    const bytes publicData = hex("0A 0B 0C");
    // Enrolment needs the user.
    EXPECT_EQ(raised([&] { bio().enrollTemplate(fingerTemplate, publicData, 2); }), 0x6900);
    ASSERT_EQ(loginUser("1234"), NO_ERROR);
    bio().enrollTemplate(fingerTemplate, publicData, 2);
    bio().enrollTemplate(hex("01 02 03"), hex("04"), 7);
    EXPECT_EQ(vuv.fingers().at(2).algorithm, bytesOf(std::string("Precise BioMatch 3.0", 21)));
    EXPECT_EQ(bio().getEnrolledFingers(), hex("02 07"));
    EXPECT_EQ(bio().readPublicBioData(2), publicData);

    EXPECT_EQ(bio().appletMoC(fingerTemplate, 2), simcards::sha1(fingerTemplate));
    EXPECT_TRUE(vuv.pins().isVerified(VuvizoduvPins::BIOMETRIC));

    bytes other = fingerTemplate;
    other[150] ^= 0x01;
    EXPECT_EQ(raised([&] { bio().appletMoC(other, 2); }), 0x6286);
    EXPECT_FALSE(vuv.pins().isVerified(VuvizoduvPins::BIOMETRIC));
    EXPECT_EQ(vuv.pins().triesLeft(VuvizoduvPins::USER), 4);

    bio().eraseTemplate(2);
    EXPECT_EQ(bio().getEnrolledFingers(), hex("07"));
    EXPECT_EQ(raised([&] { bio().readPublicBioData(2); }), 0x6A82);
}

TEST_F(VuvizoduvSecurity, ExternalLoginAnswersTheChallenge) {
    pin().select(pin().pathUser());
    const bytes challenge = pin().challengeGet();
    const bytes cryptogram = simcards::tdesCbcEncrypt(VuvizoduvApplet::EXTERNAL_KEY, {}, challenge);
    pin().externalLogin(cryptogram);
    EXPECT_TRUE(vuv.pins().isVerified(VuvizoduvPins::USER));
    // A challenge serves once.
    EXPECT_NE(raised([&] { pin().externalLogin(cryptogram); }), NO_ERROR);
}

TEST_F(VuvizoduvSecurity, StartUpOnTheCard) {
    vuv.setLoginType(0x24);
    ASSERT_EQ(loginUser("1234"), NO_ERROR);
    FamilyApplet fresh(card.get());
    const std::size_t before = card->log().size();
    fresh.init();
    // The user of the login type is logged out before anything else.
    EXPECT_EQ(card->log()[before].command, hex("80 A4 08 0C 06 3F 00 30 00 30 02 00"));
    EXPECT_EQ(card->log()[before + 1].command, hex("80 28 00 00 04 00 00 00 24"));
    EXPECT_FALSE(vuv.pins().isVerified(VuvizoduvPins::USER));
    EXPECT_EQ(fresh.vfs().getLoginType(), 0x24);
}

}  // namespace
