// The Gost PIN facet over transcripts: the state read from the status record, the PIN kept
// in key slot 0 for one change only, and the applet's reason words.
#include <gtest/gtest.h>

#include "gost_applet_under_test.h"
#include "support/freed_memory.h"
#include "support/hex.h"
#include "support/raised.h"

using namespace libapdu;
using namespace gost_testing;
using namespace testing_support;

namespace {

// Each select sends this command first and reads the PIN state from the record that comes back.
const char* const STATUS = "80 15 10 00 01 01";
const char* const LOGOUT = "80 15 20 00 01 01";
const bytes PIN = hex("31 32 33 34 35 36");
const bytes NEW_PIN = hex("39 38 37 36 35 34 33");

// A status record of `length` bytes: verified flag, tries maximum and both tries used.
std::string statusAnswer(u8 verified, u8 triesMax, u8 userUsed, u8 adminUsed,
                         std::size_t length = 24) {
    // The record is zero-filled, so fields the facet does not read stay zero; the default 24 bytes
    // is accepted, while 23 is refused as too short.
    bytes record(length, 0x00);
    record[0] = verified;
    record[11] = triesMax;
    record[12] = userUsed;
    record[13] = adminUsed;
    return toHex(record) + " 90 00";
}

// Each test makes its own transcript, so expectations queued by one case never reach another.
struct PinTranscript : GostTranscript {
    IAppPin& pin() { return *applet.pin(); }
    IAppPack& pack() { return *applet.pack(); }
};

void expectState(const CPinInfo& info, u16 minLength, u16 maxLength, u8 triesLeft, u8 triesMax,
                 u16 verifyState) {
    EXPECT_EQ(info.minLength, minLength);
    EXPECT_EQ(info.maxLength, maxLength);
    EXPECT_EQ(info.triesLeft, triesLeft);
    EXPECT_EQ(info.triesMax, triesMax);
    EXPECT_EQ(info.verifyState, verifyState);
}

}  // namespace

// Operations the Gost PIN facet does not support raise 0xFACE, and send nothing since no command
// is queued.
TEST(GostPin, PathsAndEncoding) {
    PinTranscript t;
    EXPECT_EQ(t.pin().pathUser(), path{0x0002});
    EXPECT_EQ(t.pin().pathAdmin(), path{0x0001});
    EXPECT_EQ(t.pin().pathGlobal(), path{});
    EXPECT_EQ(t.pin().encoding(), 2);
    EXPECT_EQ(raised([&] { t.pin().unblock(PIN); }), 0xFACE);
    EXPECT_EQ(raised([&] { t.pin().externalLogin(PIN); }), 0xFACE);
    EXPECT_EQ(raised([&] { t.pin().challengeGet(); }), 0xFACE);
}

// triesLeft is the maximum less the tries used by the selected PIN: path 0x0001 reads the admin
// count (10 − 7 = 3), every other path the user count (10 − 3 = 7). The VERIFY reference byte is
// the last path element less one in every case shown, so 0x0005 gives 04. Any non-zero verified
// flag reads as 0xFF.
TEST(GostPin, SelectReadsThePinOfThePath) {
    struct Case {
        const char* name;
        path selected;
        std::string answer;
        u8 triesLeft;
        u16 verifyState;
        const char* reference;
    } cases[] = {
        {"user", {0x0002}, statusAnswer(0x00, 10, 3, 7), 7, 0x00, "01"},
        {"admin", {0x0001}, statusAnswer(0x01, 10, 3, 7), 3, 0xFF, "00"},
        {"any other path counts as the user's", {0x0005}, statusAnswer(0x80, 10, 3, 7), 7, 0xFF, "04"},
        {"from the root is not the admin path", {0x3F00, 0x0001}, statusAnswer(0, 10, 3, 7), 7, 0, "00"},
        {"a longer record", {0x0002}, statusAnswer(0, 5, 6, 0, 40), 0xFF, 0, "01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PinTranscript t;
        t.expect(STATUS, c.answer)
            .expect("80 10 20 00 08 " + std::string(c.reference) + " 06 " + toHex(PIN), "90 00");
        t.pin().select(c.selected);
        // The expected maximum is taken from byte 11 of the same answer; in the longer record the
        // used count 6 exceeds that maximum 5, and triesLeft comes out as 0xFF.
        const u8 triesMax = hex(c.answer)[11];
        expectState(t.pin().info(), 6, 32, c.triesLeft, triesMax, c.verifyState);
        t.pin().login(PIN);
    }
}

// A record one byte short raises 0x6281 and leaves the state as on a new facet: lengths 0, tries
// 0xFF, verifyState 0x10.
TEST(GostPin, ShortRecordsAndEmptyPaths) {
    PinTranscript t;
    t.expect(STATUS, statusAnswer(1, 3, 0, 0, 23));
    EXPECT_EQ(raised([&] { t.pin().select({0x0002}); }), 0x6281);
    expectState(t.pin().info(), 0, 0, 0xFF, 0xFF, 0x10);
    EXPECT_EQ(raised([&] { t.pin().select({}); }), 0x6B00);
}

// Until a select sets the lengths the maximum is 0, so any non-empty PIN is refused without a
// command.
TEST(GostPin, LengthsAreCheckedAgainstTheSelectedPin) {
    PinTranscript t;
    // Before a select nothing but the empty PIN passes, for the user PIN's reference.
    EXPECT_EQ(raised([&] { t.pin().login(PIN); }), 0x6B00);
    t.expect("80 10 20 00 02 01 00", "6D A0");
    EXPECT_EQ(raised([&] { t.pin().login({}); }), 0x6300);

    t.expect(STATUS, statusAnswer(0, 3, 0, 0));
    t.pin().select({0x0002});
    const bytes longest(32, 0x31);
    // Lc 0x22 is 34: the reference, the length byte and 32 PIN bytes; 33 bytes are refused
    // locally, for login and change alike.
    t.expect("80 10 20 00 22 01 20 " + toHex(longest), "90 00");
    EXPECT_EQ(raised([&] { t.pin().login(longest); }), NO_ERROR);
    EXPECT_EQ(raised([&] { t.pin().login(bytes(33, 0x31)); }), 0x6B00);
    EXPECT_EQ(raised([&] { t.pin().change(bytes(33, 0x31)); }), 0x6B00);
    // Shorter than the card's minimum is the card's to refuse.
    t.expect("80 10 20 00 03 01 01 31", "6D A0");
    EXPECT_EQ(raised([&] { t.pin().login(hex("31")); }), 0x6300);
}

// Starting from 3 − 1 = 2 tries, 6D A0 maps to 0x6300 and one fewer try; 6D A4 maps to 0x6983 with
// no tries left; success restores 3 and stores the PIN in key slot 0.
TEST(GostPin, LoginCountsTriesAndKeepsTheAcceptedPin) {
    PinTranscript t;
    t.expect(STATUS, statusAnswer(0, 3, 1, 0))
        .expect("80 10 20 00 08 01 06 " + toHex(PIN), "6D A0")
        .expect("80 10 20 00 08 01 06 " + toHex(PIN), "6D A4")
        .expect("80 10 20 00 08 01 06 " + toHex(PIN), "90 00");
    t.pin().select({0x0002});
    EXPECT_EQ(raised([&] { t.pin().login(PIN); }), 0x6300);
    expectState(t.pin().info(), 6, 32, 1, 3, 0);
    EXPECT_EQ(raised([&] { t.pack().keyGet(0); }), 0x6900);
    EXPECT_EQ(raised([&] { t.pin().login(PIN); }), 0x6983);
    expectState(t.pin().info(), 6, 32, 0, 3, 0);
    EXPECT_EQ(raised([&] { t.pin().login(PIN); }), NO_ERROR);
    expectState(t.pin().info(), 6, 32, 3, 3, 0xFF);
    EXPECT_EQ(t.pack().keyGet(0), PIN);
}

// Lc 0x10 is 16: reference, two length bytes, 6 old and 7 new PIN bytes; the old PIN is the one
// kept from the login, not given by the caller.
TEST(GostPin, ChangePresentsTheLoginPinOnceOnly) {
    PinTranscript t;
    t.expect(STATUS, statusAnswer(0, 3, 0, 0))
        .expect("80 10 20 00 08 01 06 " + toHex(PIN), "90 00")
        .expect("80 10 10 00 10 01 06 07 " + toHex(PIN) + " " + toHex(NEW_PIN), "90 00");
    t.pin().select({0x0002});
    t.pin().login(PIN);
    {
        // The command once outgrew its buffer while the new PIN went in, and the old buffer,
        // holding the remembered PIN, was freed unwiped.
        FreedMemoryWatch watch(PIN);
        t.pin().change(NEW_PIN);
        EXPECT_FALSE(watch.sawSecret());
    }
    // The PIN is gone: a second change would have spent a try on the old PIN.
    EXPECT_EQ(raised([&] { t.pin().change(NEW_PIN); }), 0x6900);
    EXPECT_EQ(raised([&] { t.pack().keyGet(0); }), 0x6900);
    expectState(t.pin().info(), 6, 32, 3, 3, 0xFF);
}

// The kept PIN is dropped even when the card refuses, so the second change sends nothing and
// raises 0x6900.
TEST(GostPin, ARefusedChangeForgetsThePinToo) {
    PinTranscript t;
    t.expect(STATUS, statusAnswer(0, 3, 0, 0))
        .expect("80 10 20 00 08 01 06 " + toHex(PIN), "90 00")
        .expect("80 10 10 00 10 01 06 07 " + toHex(PIN) + " " + toHex(NEW_PIN), "6D A0");
    t.pin().select({0x0002});
    t.pin().login(PIN);
    EXPECT_EQ(raised([&] { t.pin().change(NEW_PIN); }), 0x6300);
    EXPECT_EQ(raised([&] { t.pin().change(NEW_PIN); }), 0x6900);
}

// A failed login keeps no PIN and a logout drops the kept one, so both later changes fail locally.
TEST(GostPin, ChangeWithoutALoginPinSendsNothing) {
    PinTranscript t;
    EXPECT_EQ(raised([&] { t.pin().change({}); }), 0x6900);
    t.expect(STATUS, statusAnswer(0, 3, 0, 0))
        .expect("80 10 20 00 08 01 06 " + toHex(PIN), "6D A0")
        .expect("80 10 20 00 08 01 06 " + toHex(PIN), "90 00")
        .expect(LOGOUT, "90 00");
    t.pin().select({0x0002});
    EXPECT_EQ(raised([&] { t.pin().login(PIN); }), 0x6300);
    EXPECT_EQ(raised([&] { t.pin().change(NEW_PIN); }), 0x6900);
    t.pin().login(PIN);
    t.pin().logout();
    EXPECT_EQ(raised([&] { t.pin().change(NEW_PIN); }), 0x6900);
}

// Four answers count as a completed logout; 6D A0 maps to 0x6300 and 6D 02 to 0xFFFF.
TEST(GostPin, LogoutWords) {
    struct Case {
        const char* answer;
        int expected;
    } cases[] = {{"90 00", NO_ERROR}, {"6D 01", NO_ERROR}, {"6E 01", NO_ERROR},
                 {"01 01", NO_ERROR}, {"6D A0", 0x6300},   {"6D 02", 0xFFFF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        PinTranscript t;
        t.expect(STATUS, statusAnswer(1, 3, 0, 0))
            .expect("80 10 20 00 08 01 06 " + toHex(PIN), "90 00")
            .expect(LOGOUT, c.answer);
        t.pin().select({0x0002});
        t.pin().login(PIN);
        EXPECT_EQ(raised([&] { t.pin().logout(); }), c.expected);
        // Not verified and nothing kept, whatever the card said.
        EXPECT_EQ(t.pin().info().verifyState, 0);
        EXPECT_EQ(raised([&] { t.pack().keyGet(0); }), 0x6900);
    }
}

// done() after forgetCard shows the forget sends no command.
TEST(GostPin, ForgettingTheCardDropsTheStateReadFromItAndKeepsTheLoginPin) {
    PinTranscript t;
    t.expect(STATUS, statusAnswer(0, 3, 0, 0))
        .expect("80 10 20 00 08 01 06 " + toHex(PIN), "90 00");
    t.pin().select({0x0002});
    t.pin().login(PIN);
    t.applet.forgetCard();
    EXPECT_TRUE(t.done());
    // Unknown until the next select reads the card, as on a facet newly made.
    expectState(t.pin().info(), 0, 0, 0xFF, 0xFF, 0x10);
    // The lengths were dropped with the rest of the state, so the login is refused before anything
    // is sent.
    EXPECT_EQ(raised([&] { t.pin().login(PIN); }), 0x6B00);
    // Another party spent a try meanwhile.
    t.expect(STATUS, statusAnswer(1, 3, 1, 0))
        .expect("80 10 10 00 10 01 06 07 " + toHex(PIN) + " " + toHex(NEW_PIN), "90 00");
    // The record now shows 1 of 3 tries used and the verified flag set: 2 tries left, verifyState
    // 0xFF.
    t.pin().select({0x0002});
    expectState(t.pin().info(), 6, 32, 2, 3, 0xFF);
    // The PIN of the login is the token's own and still serves the change.
    t.pin().change(NEW_PIN);
    EXPECT_TRUE(t.done());
}
