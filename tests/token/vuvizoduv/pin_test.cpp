// The Vuvizoduv PIN facet on scripted transcripts: the paths the login type gives, the state a
// SELECT of a PIN object reports, the logins (challenge response for the user PIN, plain for
// the others, tickets), external login, logout, and the checks on new PINs.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "applet_vuvizoduv.h"
#include "apppin/pin_vuvizoduv.h"
#include "cards/vuvizoduv_ticket.h"
#include "pin_fixture.h"
#include "support/hex.h"
#include "support/raised.h"
#include "support/scripted_sender.h"
#include "vuvizoduv_fixture.h"

using namespace libapdu;
using namespace vuvtest;
using namespace testing_support;

namespace {

// The user path holds only for login type 0x20, which is what selected scripts.
const path USER = {0x3F00, 0x0020};
const path ADMIN = {0x3F00, 0x0010};
// Each SELECT names the PIN object by the master file and its identifier, four data bytes.
const char* const SELECT_USER = "80 A4 08 0C 04 3F 00 00 20 00";
const char* const SELECT_ADMIN = "80 A4 08 0C 04 3F 00 00 10 00";
const char* const SELECT_BIOMETRIC = "80 A4 08 0C 04 3F 00 00 23 00";
// In these 85 values the last byte gives tries left in its high nibble and the maximum in its low
// nibble: 35 is three of five, and A9 is ten of nine.
const std::string USER_PIN = pinAnswer("00 20", "20 04 01 10 35");
const std::string ADMIN_PIN = pinAnswer("00 10", "10 04 00 10 AA");
// Status with no records at all: 00 00 90 00.
const std::string NOTHING_VERIFIED = statusAnswer("");
const char* const CARD_CHALLENGE = "01 02 03 04 05 06 07 08";

// The paths of a card whose login type is 0x20, then a select of `p` answered by `answer`.
ScriptedSender& selected(ScriptedSender& card, const char* select, const std::string& answer) {
    // The order a token sends in: the login type, the PIN object's SELECT, then the 80 CE status.
    // The sender is returned so that callers can chain further expectations.
    return card.expect(SELECT_PRIVATE, privateAnswer("20"))
        .expect(select, answer)
        .expect(PIN_STATUS, NOTHING_VERIFIED);
}

// The card's eight-byte challenge as a successful answer.
std::string withChallenge() { return std::string(CARD_CHALLENGE) + " 90 00"; }

// The credential, when asked for, is credential(), the same one ticketCommand enciphers under; the
// returned text is passed to login as if it were a PIN.
std::string ticketOf(std::int32_t type, bool withCredential, const std::u16string& pin) {
    simcards::TicketContents t;
    t.authType = type;
    if (withCredential) t.credential = credential();
    t.pin = pin;
    return simcards::issueTicket(t);
}

// Only one SELECT_PRIVATE is scripted, yet four accessors are called, so the login type is read
// once. Login type 23 gives the user path 0023, while the admin path 0010 and the global path 0001
// stay fixed.
TEST(VuvizoduvPin, ThePathsFollowTheLoginTypeAndAreReadOnce) {
    ScriptedSender card;
    card.expect(SELECT_PRIVATE, privateAnswer("23"));
    CAppletVuvizoduv applet(&card);
    EXPECT_EQ(applet.pin()->pathUser(), (path{0x3F00, 0x0023}));
    EXPECT_EQ(applet.pin()->pathAdmin(), ADMIN);
    EXPECT_EQ(applet.pin()->pathGlobal(), (path{0x3F00, 0x0001}));
    EXPECT_EQ(applet.pin()->encoding(), 3);
}

// A 6A 82 refusal stays 0x6A82, and a malformed answer is 0x6281; the failure is not remembered,
// so the second scripted read is used by the next accessor.
TEST(VuvizoduvPin, AnUnreadableLoginTypeIsReadAgainByTheNextAccessor) {
    const struct Case {
        const char* answer;
        int code;
    } cases[] = {
        {"6A 82", 0x6A82},
        {"62 03 86 01 00 90 00", 0x6281},          // attributes too short for the login type
        {"62 04 83 02 30 02 90 00", 0x6281},       // no attributes
        {"90 00", 0x6281},
    };
    for (const Case& c : cases) {
        ScriptedSender card;
        card.expect(SELECT_PRIVATE, c.answer).expect(SELECT_PRIVATE, privateAnswer("24"));
        CAppletVuvizoduv applet(&card);
        EXPECT_EQ(raised([&] { applet.pin()->pathUser(); }), c.code) << c.answer;
        // No path is left at the master file alone: the card is asked again.
        EXPECT_EQ(applet.pin()->pathAdmin(), ADMIN) << c.answer;
        // The login type 24 from the second read now gives the user path.
        EXPECT_EQ(applet.pin()->pathUser(), (path{0x3F00, 0x0024})) << c.answer;
    }
}

// When the selected object's 85 value starts with 23, its tries come from a second SELECT of 3F00
// 0020. An answer with no 85, one too short, or another third byte leaves tries at FF.
// Verification holds only when a status record's first byte is the object's reference. On failure
// the state stays 0x10, as before any select.
TEST(VuvizoduvPin, SelectReadsTheObjectsTriesAndVerification) {
    const struct Case {
        const char* what;
        std::string select;
        std::string borrowed;  // the answer of the select of 3F00 0020, if one is sent
        std::string status;
        int code;
        u8 left;
        u8 max;
        u16 verified;
    } cases[] = {
        {"the user PIN", USER_PIN, "", statusAnswer("20"), NO_ERROR, 3, 5, 0xFF},
        {"a plain PIN", pinAnswer("00 20", "20 04 00 10 A9"), "", NOTHING_VERIFIED, NO_ERROR,
         10, 9, 0},
        {"borrowed tries", pinAnswer("00 20", "23 04 0F 10 00"), pinAnswer("00 20", "20 04 01 10 45"),
         NOTHING_VERIFIED, NO_ERROR, 4, 5, 0},
        {"borrowed without 85", pinAnswer("00 20", "23 04 0F 10 00"), dfAnswer("00 20"),
         NOTHING_VERIFIED, NO_ERROR, 0xFF, 0xFF, 0},
        {"borrowed too short", pinAnswer("00 20", "23 04 0F 10 00"), pinAnswer("00 20", "20 04 01 10"),
         NOTHING_VERIFIED, NO_ERROR, 0xFF, 0xFF, 0},
        {"borrowed refused", pinAnswer("00 20", "23 04 0F 10 00"), "6A 82", "", 0x6A82, 0xFF, 0xFF, 0x10},
        {"another kind", pinAnswer("00 20", "20 04 07 10 35"), "", NOTHING_VERIFIED, NO_ERROR,
         0xFF, 0xFF, 0},
        {"a reference one byte off", USER_PIN, "", "00 01 00 20 00 00 90 00", NO_ERROR, 3, 5, 0},
        {"a second record", USER_PIN, "", "00 02 10 00 00 20 00 00 90 00", NO_ERROR, 3, 5, 0xFF},
        {"tries beyond the value", pinAnswer("00 20", "20 04 01 10"), "", "", 0x6281, 0xFF, 0xFF, 0x10},
        {"status refused", USER_PIN, "", "69 85", 0x6900, 3, 5, 0x10},
    };
    // The script is built in send order: SELECT of the object, the borrowed SELECT if any, then
    // status; a case with an empty status sends no 80 CE.
    for (const Case& c : cases) {
        ScriptedSender card;
        card.expect(SELECT_PRIVATE, privateAnswer("20")).expect(SELECT_USER, c.select);
        if (!c.borrowed.empty()) card.expect(SELECT_USER, c.borrowed);
        if (!c.status.empty()) card.expect(PIN_STATUS, c.status);
        CAppletVuvizoduv applet(&card);
        // Reads the login type first, so that the code below comes from the select alone.
        applet.pin()->pathUser();
        EXPECT_EQ(raised([&] { applet.pin()->select(applet.pin()->pathUser()); }), c.code) << c.what;
        const CPinInfo info = applet.pin()->info();
        EXPECT_EQ(info.triesLeft, c.left) << c.what;
        EXPECT_EQ(info.triesMax, c.max) << c.what;
        EXPECT_EQ(info.verifyState, c.verified) << c.what;
        // The lengths 4 and 16 come only from a successful select; a failed one leaves them at 0.
        EXPECT_EQ(info.minLength, c.code == NO_ERROR ? 4 : 0) << c.what;
        EXPECT_EQ(info.maxLength, c.code == NO_ERROR ? 16 : 0) << c.what;
    }
}

// A good user select is followed by an admin select that fails in each of three ways; the info
// still shows the user's three tries.
TEST(VuvizoduvPin, AnUnreadableSelectKeepsTheStateItHad) {
    for (const std::string& answer : {pinAnswer("00 20", "20 04"), dfAnswer("00 20"),
                                      std::string("6A 82")}) {
        ScriptedSender card;
        selected(card, SELECT_USER, USER_PIN).expect(SELECT_ADMIN, answer);
        CAppletVuvizoduv applet(&card);
        applet.pin()->select(applet.pin()->pathUser());
        EXPECT_NE(raised([&] { applet.pin()->select(applet.pin()->pathAdmin()); }), NO_ERROR) << answer;
        EXPECT_EQ(applet.pin()->info().triesLeft, 3) << answer;
    }
}

// An empty path and a 128-element path both raise 0x6B00 before any command is sent.
TEST(VuvizoduvPin, PathsThatNoSelectCanCarry) {
    ScriptedSender card;
    CAppletVuvizoduv applet(&card);
    EXPECT_EQ(raised([&] { applet.pin()->select(path()); }), 0x6B00);
    EXPECT_EQ(raised([&] { applet.pin()->select(path(128, 0x3F00)); }), 0x6B00);
    EXPECT_TRUE(card.script()->sent.empty());
}

// The user PIN goes through challenge and response; FixedRandom must live through the login,
// because the expected response is built from its byte. Success sets tries back to the maximum, 5.
TEST(VuvizoduvPin, TheUserPinAnswersAChallengeAndNeverTravels) {
    FixedRandom random;
    ScriptedSender card;
    selected(card, SELECT_USER, USER_PIN)
        .expect(CHALLENGE, withChallenge())
        .expect(responseCommand("1234", CARD_CHALLENGE), "90 00");
    CAppletVuvizoduv applet(&card);
    applet.pin()->select(applet.pin()->pathUser());
    applet.pin()->login(bytesOf("1234"));
    const CPinInfo info = applet.pin()->info();
    EXPECT_EQ(info.verifyState, 0xFF);
    EXPECT_EQ(info.triesLeft, 5);
}

// Plain VERIFY with the PIN as data; eight characters give Lc 08.
TEST(VuvizoduvPin, OtherPinsAreVerifiedInPlain) {
    ScriptedSender card;
    selected(card, SELECT_ADMIN, ADMIN_PIN).expect("00 20 00 00 08 38 37 36 35 34 33 32 31", "90 00");
    CAppletVuvizoduv applet(&card);
    applet.pin()->select(applet.pin()->pathAdmin());
    applet.pin()->login(bytesOf("87654321"));
    EXPECT_EQ(applet.pin()->info().verifyState, 0xFF);
}

// After the three selected commands, logging in on the global PIN raises 0xFACE and sends nothing
// more.
TEST(VuvizoduvPin, TheGlobalPinDoesNotLogInHere) {
    ScriptedSender card;
    selected(card, "80 A4 08 0C 04 3F 00 00 01 00", pinAnswer("00 01", "01 04 00 10 AA"));
    CAppletVuvizoduv applet(&card);
    applet.pin()->select(applet.pin()->pathGlobal());
    EXPECT_EQ(raised([&] { applet.pin()->login(bytesOf("00000000")); }), 0xFACE);
}

// A refusal takes one try off what the select read, 3 to 2; a block gives 0 and 0x6983; success
// restores 5.
TEST(VuvizoduvPin, RefusedLoginsCountATryDown) {
    const struct Case {
        const char* select;  // the PIN object's 85 value
        const char* answer;
        int code;
        u8 left;
    } cases[] = {
        {"10 04 00 10 35", "63 C2", 0x6300, 2},
        {"10 04 00 10 05", "69 83", 0x6983, 0},
        {"10 04 00 10 35", "90 00", NO_ERROR, 5},
    };
    for (const Case& c : cases) {
        ScriptedSender card;
        selected(card, SELECT_ADMIN, pinAnswer("00 10", c.select))
            .expect("00 20 00 00 04 30 30 30 30", c.answer);
        CAppletVuvizoduv applet(&card);
        applet.pin()->select(applet.pin()->pathAdmin());
        EXPECT_EQ(raised([&] { applet.pin()->login(bytesOf("0000")); }), c.code) << c.answer;
        EXPECT_EQ(applet.pin()->info().triesLeft, c.left) << c.answer;
        EXPECT_EQ(applet.pin()->info().verifyState, c.code == NO_ERROR ? 0xFF : 0) << c.answer;
    }
    // Before any select the tries are unknown: FF goes down to FE.
    ScriptedSender card;
    // With no object selected, the login is sent as plain VERIFY.
    card.expect(SELECT_PRIVATE, privateAnswer("20")).expect("00 20 00 00 04 30 30 30 30", "63 C4");
    CAppletVuvizoduv applet(&card);
    EXPECT_EQ(raised([&] { applet.pin()->login(bytesOf("0000")); }), 0x6300);
    // Tries unknown before any select are FF, and one refusal leaves FE; the verification state
    // keeps its 0x10.
    EXPECT_EQ(applet.pin()->info().triesLeft, 0xFE);
    EXPECT_EQ(applet.pin()->info().verifyState, 0x10);
}

// A 256-byte PIN or cryptogram cannot fit a one-byte Lc, so both raise 0x6B00 before anything is
// sent.
TEST(VuvizoduvPin, PinsTheCommandsCannotCarry) {
    ScriptedSender card;
    selected(card, SELECT_ADMIN, ADMIN_PIN);
    CAppletVuvizoduv applet(&card);
    applet.pin()->select(applet.pin()->pathAdmin());
    EXPECT_EQ(raised([&] { applet.pin()->login(bytes(256, '1')); }), 0x6B00);
    EXPECT_EQ(raised([&] { applet.pin()->externalLogin(bytes(256, 1)); }), 0x6B00);
}

// An empty PIN is not enciphered: the response is sixteen zero bytes.
TEST(VuvizoduvPin, AnEmptyUserPinSendsAZeroResponse) {
    ScriptedSender card;
    selected(card, SELECT_USER, USER_PIN)
        .expect(CHALLENGE, withChallenge())
        .expect("80 20 00 00 10 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", "63 C4");
    CAppletVuvizoduv applet(&card);
    applet.pin()->select(applet.pin()->pathUser());
    EXPECT_EQ(raised([&] { applet.pin()->login(bytes()); }), 0x6300);
}

// 208 characters is a ticket text's length (see the ASSERT below), yet a text that is no ticket is
// still hashed and answered as a PIN.
TEST(VuvizoduvPin, ATwoHundredAndEightCharacterPinIsStillAPin) {
    FixedRandom random;
    const std::string digits(208, '4');
    ScriptedSender card;
    selected(card, SELECT_USER, USER_PIN)
        .expect(CHALLENGE, withChallenge())
        .expect(responseCommand(digits, CARD_CHALLENGE), "90 00");
    CAppletVuvizoduv applet(&card);
    applet.pin()->select(applet.pin()->pathUser());
    applet.pin()->login(bytesOf(digits));
}

// A text whose digest matches but whose element 01 claims more than the text holds is no
// ticket: the login goes on as with any PIN, the text answering the challenge.
TEST(VuvizoduvPin, ATextWhoseElementRunsPastItsEndIsAPin) {
    FixedRandom random;
    simcards::TicketContents t;
    t.authType = 0x25;
    t.credential = credential();
    t.pin = u"1234";
    // Element 01 claims FE bytes, more than the record that follows it holds.
    bytes body = {0x01, 0xFE};
    const bytes record = simcards::ticketRecord(t);
    body.insert(body.end(), record.begin(), record.end());
    // Sealing makes the digest match, so only the element's length marks the text as no ticket.
    const std::string text = simcards::base64Text(simcards::sealTicket(body));
    ASSERT_EQ(text.size(), 208u);

    ScriptedSender card;
    selected(card, SELECT_USER, USER_PIN)
        .expect(CHALLENGE, withChallenge())
        .expect(responseCommand(text, CARD_CHALLENGE), "63 C4");
    CAppletVuvizoduv applet(&card);
    applet.pin()->select(applet.pin()->pathUser());
    EXPECT_EQ(raised([&] { applet.pin()->login(bytesOf(text)); }), 0x6300);
}

TEST(VuvizoduvPin, ATicketForBothLogsInTheBiometricCredentialFirst) {
    FixedRandom random;
    // Type 0x25 with both a credential and a PIN.
    const std::string ticket = ticketOf(0x25, true, u"1234");
    ScriptedSender card;
    selected(card, SELECT_USER, USER_PIN)
        // The challenge is fetched before the biometric object is selected.
        .expect(CHALLENGE, withChallenge())
        .expect(SELECT_BIOMETRIC, pinAnswer("00 23", "23 04 0F 10 00"))
        .expect(ticketCommand(credential(), CARD_CHALLENGE), "90 00")
        // The PIN object is selected anew, then answers the challenge with the ticket's PIN.
        .expect(SELECT_USER, USER_PIN)
        .expect(PIN_STATUS, statusAnswer("23"))
        .expect(CHALLENGE, "11 12 13 14 15 16 17 18 90 00")
        .expect(responseCommand("1234", "11 12 13 14 15 16 17 18"), "90 00");
    // The login leaves the user PIN verified with full tries, though the select before it found
    // only the biometric reference in the status.
    CAppletVuvizoduv applet(&card);
    applet.pin()->select(applet.pin()->pathUser());
    applet.pin()->login(bytesOf(ticket));
    EXPECT_EQ(applet.pin()->info().verifyState, 0xFF);
    EXPECT_EQ(applet.pin()->info().triesLeft, 5);
}

TEST(VuvizoduvPin, TicketsOfEitherKindUseWhatTheyCarry) {
    FixedRandom random;
    {
        // No credential: the PIN part alone, on the user PIN since nothing was selected.
        ScriptedSender card;
        // With nothing selected and login type 24, the token selects 3F00 0024 and then 3F00 0020
        // before answering with the ticket's PIN.
        card.expect(SELECT_PRIVATE, privateAnswer("24"))
            .expect("80 A4 08 0C 04 3F 00 00 24 00", pinAnswer("00 24", "24 04 0F 10 00"))
            .expect(SELECT_USER, USER_PIN)
            .expect(PIN_STATUS, NOTHING_VERIFIED)
            .expect(CHALLENGE, withChallenge())
            .expect(responseCommand("98765", CARD_CHALLENGE), "90 00");
        CAppletVuvizoduv applet(&card);
        applet.pin()->login(bytesOf(ticketOf(0x24, false, u"98765")));
    }
    {
        // No PIN: the biometric part alone.
        ScriptedSender card;
        // No PIN object is selected: only the challenge, the biometric SELECT and the cryptogram
        // are sent.
        card.expect(SELECT_PRIVATE, privateAnswer("24"))
            .expect(CHALLENGE, withChallenge())
            .expect(SELECT_BIOMETRIC, pinAnswer("00 23", "23 04 0F 10 00"))
            .expect(ticketCommand(credential(), CARD_CHALLENGE), "90 00");
        CAppletVuvizoduv applet(&card);
        applet.pin()->login(bytesOf(ticketOf(0x24, true, u"")));
        EXPECT_EQ(applet.pin()->info().verifyState, 0xFF);
    }
}

// Types 0x21 and 0x23000000 with both parts, and 0x24 with neither, each raise 0x6300; only
// selected's three commands go out.
TEST(VuvizoduvPin, ATicketThatNamesNothingToVerify) {
    const std::string tickets[] = {
        ticketOf(0x21, true, u"1234"),
        ticketOf(0x23000000, true, u"1234"),
        ticketOf(0x24, false, u""),
    };
    for (const std::string& ticket : tickets) {
        ScriptedSender card;
        selected(card, SELECT_USER, USER_PIN);
        CAppletVuvizoduv applet(&card);
        applet.pin()->select(applet.pin()->pathUser());
        EXPECT_EQ(raised([&] { applet.pin()->login(bytesOf(ticket)); }), 0x6300);
        EXPECT_EQ(card.script()->sent.size(), 3u);
    }
}

// A credential refused with 63 C2 takes the selected user PIN from 3 tries to 2 and leaves it
// unverified.
TEST(VuvizoduvPin, ARefusedTicketCredentialCountsATryDown) {
    ScriptedSender card;
    selected(card, SELECT_USER, USER_PIN)
        .expect(CHALLENGE, withChallenge())
        .expect(SELECT_BIOMETRIC, pinAnswer("00 23", "23 04 0F 10 00"))
        .expect(ticketCommand(credential(), CARD_CHALLENGE), "63 C2");
    CAppletVuvizoduv applet(&card);
    applet.pin()->select(applet.pin()->pathUser());
    EXPECT_EQ(raised([&] { applet.pin()->login(bytesOf(ticketOf(0x23, true, u""))); }), 0x6300);
    EXPECT_EQ(applet.pin()->info().triesLeft, 2);
    EXPECT_EQ(applet.pin()->info().verifyState, 0);
}

// The thirty UTF-16 digits answer the challenge as thirty single bytes, after the user object is
// selected again.
TEST(VuvizoduvPin, TheTicketsPinOfThirtyCharacters) {
    FixedRandom random;
    const std::u16string pin = u"123456789012345678901234567890";
    ScriptedSender card;
    selected(card, SELECT_USER, USER_PIN)
        .expect(SELECT_USER, USER_PIN)
        .expect(PIN_STATUS, NOTHING_VERIFIED)
        .expect(CHALLENGE, withChallenge())
        .expect(responseCommand("123456789012345678901234567890", CARD_CHALLENGE), "90 00");
    CAppletVuvizoduv applet(&card);
    applet.pin()->select(applet.pin()->pathUser());
    applet.pin()->login(bytesOf(ticketOf(0x20, false, pin)));
}

// EXTERNAL AUTHENTICATE 80 82 is counted like VERIFY: 63 C1 takes 3 down to 2, and success
// restores 5 and verifies.
TEST(VuvizoduvPin, ExternalLoginIsCountedLikeALogin) {
    ScriptedSender card;
    selected(card, SELECT_USER, USER_PIN)
        .expect("80 82 00 00 08 01 02 03 04 05 06 07 08", "63 C1")
        .expect("80 82 00 00 08 01 02 03 04 05 06 07 09", "90 00");
    CAppletVuvizoduv applet(&card);
    applet.pin()->select(applet.pin()->pathUser());
    EXPECT_EQ(raised([&] { applet.pin()->externalLogin(hex("01 02 03 04 05 06 07 08")); }), 0x6300);
    EXPECT_EQ(applet.pin()->info().triesLeft, 2);
    applet.pin()->externalLogin(hex("01 02 03 04 05 06 07 09"));
    EXPECT_EQ(applet.pin()->info().triesLeft, 5);
    EXPECT_EQ(applet.pin()->info().verifyState, 0xFF);
}

TEST(VuvizoduvPin, LogoutNamesTheSelectedObjectOrElseTheUser) {
    {
        ScriptedSender card;
        // With nothing selected, logout names the login type's reference, 24.
        card.expect(SELECT_PRIVATE, privateAnswer("24")).expect("80 28 00 00 04 00 00 00 24", "90 00");
        CAppletVuvizoduv applet(&card);
        applet.pin()->logout();
        EXPECT_EQ(applet.pin()->info().verifyState, 0);
    }
    ScriptedSender card;
    selected(card, SELECT_ADMIN, ADMIN_PIN)
        .expect("00 20 00 00 04 31 32 33 34", "90 00")
        .expect("80 28 00 00 04 00 00 00 10", "69 85");
    // The admin object selected, logout names reference 10; the refusal 69 85 still raises 0x6900,
    // but only after the state is cleared.
    CAppletVuvizoduv applet(&card);
    applet.pin()->select(applet.pin()->pathAdmin());
    applet.pin()->login(bytesOf("1234"));
    // Not verified any more, whatever the card says.
    EXPECT_EQ(raised([&] { applet.pin()->logout(); }), 0x6900);
    EXPECT_EQ(applet.pin()->info().verifyState, 0);
}

// The challenge must be exactly eight bytes: six or nine raise 0x6281, and 6A 86 comes back as
// 0x6B00.
TEST(VuvizoduvPin, TheChallengeIsEightBytes) {
    const struct Case {
        const char* answer;
        int code;
    } cases[] = {
        {"01 02 03 04 05 06 07 08 90 00", NO_ERROR},
        {"01 02 03 04 05 06 90 00", 0x6281},
        {"01 02 03 04 05 06 07 08 09 90 00", 0x6281},
        {"6A 86", 0x6B00},
    };
    for (const Case& c : cases) {
        ScriptedSender card;
        card.expect(CHALLENGE, c.answer);
        CAppletVuvizoduv applet(&card);
        bytes challenge;
        EXPECT_EQ(raised([&] { challenge = applet.pin()->challengeGet(); }), c.code) << c.answer;
        if (c.code == NO_ERROR) {
            EXPECT_EQ(challenge, hex(CARD_CHALLENGE));
        }
    }
}

TEST(VuvizoduvPin, NewPinsTheCardCannotTakeAreRefusedBeforeAnythingIsSent) {
    // The literal is split so that \0 does not take 34 as octal digits, and the length 5 keeps the
    // NUL. The others are a byte above 7F, non-ASCII bytes, and 251 bytes.
    const bytes refused[] = {bytes(), bytesOf(std::string("12\0" "34", 5)), hex("31 32 80 34"),
                             bytesOf("\xC3\xA9\x31\x32"), bytes(251, '1')};
    for (const bytes& pin : refused) {
        ScriptedSender card;
        CAppletVuvizoduv applet(&card);
        // change and unblock both refuse with 0x6300, and the script stays empty.
        EXPECT_EQ(raised([&] { applet.pin()->change(pin); }), 0x6300) << toHex(pin);
        EXPECT_EQ(raised([&] { applet.pin()->unblock(pin); }), 0x6300) << toHex(pin);
        EXPECT_TRUE(card.script()->sent.empty()) << toHex(pin);
    }
}

// The family's applet with a packing facet that fails as a test tells it.
class FailingPack : public IAppPack {
public:
    explicit FailingPack(std::function<void()> fail) : m_fail(std::move(fail)) {}
    void sm(const bytes& command, bytes&) override {
        commands.push_back(command);
        m_fail();
    }
    std::vector<bytes> commands;

private:
    std::function<void()> m_fail;
};

struct AppletWithPack : CAppletVuvizoduv {
    // Replaces the applet's packing facet; pack is kept as a non-owning pointer for the test to
    // read.
    AppletWithPack(ISender* sender, std::function<void()> fail) : CAppletVuvizoduv(sender) {
        pack = new FailingPack(std::move(fail));
        // m_pack takes ownership, so pack stays valid for as long as the applet lives.
        m_pack.reset(pack);
    }
    FailingPack* pack;
};

// 0x6B00 raised inside sm is seen by the caller as 0x6300, and other codes pass unchanged; change
// and unblock both hand sm one protected command.
TEST(VuvizoduvPin, OutOfRangeFromTheSecureCommandIsAWrongPin) {
    const struct Case {
        u16 raised;
        u16 seen;
    } cases[] = {{0x6B00, 0x6300}, {0x6A84, 0x6A84}, {0x6983, 0x6983}, {0x6281, 0x6281}};
    for (const Case& c : cases) {
        ScriptedSender card;
        // The one card command scripted is unblock's 80 2C, sent plainly before its protected
        // command.
        card.expect("80 2C 00 00 00", "69 82");
        AppletWithPack applet(&card, [&] { Raise(c.raised); });
        EXPECT_EQ(raised([&] { applet.pin()->change(bytesOf("5678")); }), c.seen);
        EXPECT_EQ(raised([&] { applet.pin()->unblock(bytesOf("5678")); }), c.seen);
        ASSERT_EQ(applet.pack->commands.size(), 2u);
        // 80 24 with Lc 09: 62, a length byte of 81 06, then element 81 of four bytes holding
        // 5678's characters 35 36 37 38.
        EXPECT_EQ(applet.pack->commands[0], hex("80 24 00 00 09 62 81 06 81 04 35 36 37 38"));
        EXPECT_EQ(applet.pack->commands[1], applet.pack->commands[0]);
    }
    // Failures of other kinds pass as they are.
    ScriptedSender card;
    // An exception that is not a card code passes through as it was thrown.
    AppletWithPack applet(&card, [] { throw std::runtime_error("transport"); });
    EXPECT_THROW(applet.pin()->change(bytesOf("5678")), std::runtime_error);
}

// True when the first n elements are all zero, so n of 0 is always true; checked for bytes and for
// wide characters.
TEST(VuvizoduvPin, ZeroesOfBothKinds) {
    const u8 none[] = {0, 0, 0};
    const u8 one[] = {0, 0, 1};
    const wchar_t noText[] = {0, 0};
    const wchar_t text[] = {0, L'x'};
    EXPECT_TRUE(CPinVuvizoduv::isZeroes(none, 3));
    EXPECT_FALSE(CPinVuvizoduv::isZeroes(one, 3));
    EXPECT_TRUE(CPinVuvizoduv::isZeroes(one, 2));
    EXPECT_TRUE(CPinVuvizoduv::isZeroes(one, 0));
    EXPECT_TRUE(CPinVuvizoduv::isZeroes(noText, 2));
    EXPECT_FALSE(CPinVuvizoduv::isZeroes(text, 2));
}

}  // namespace
