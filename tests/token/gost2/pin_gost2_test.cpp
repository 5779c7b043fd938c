// The Gost2 PIN facet over transcripts: the PIN block of the status record in both forms,
// length bounds, the change that needs a verified PIN, and the words of this family.
#include <gtest/gtest.h>

#include "gost2_transcript.h"
#include "support/hex.h"
#include "support/raised.h"

using namespace libapdu;
using namespace testing_support;
using gost2_testing::Transcript;

namespace {

// The status read that every select of a PIN path sends first; each test queues it ahead of the
// select that needs it.
const char* const STATUS = "80 38 20 00 00";
const bytes PIN = hex("31 32 33 34 35 36");

// A status record of the form that `format` chooses, with its PIN block.
std::string statusAnswer(u8 format, u8 verified, u8 triesMax, u8 used, u8 lengthBits,
                         int lengthChange = 0) {
    // k is where the PIN block starts: 11 in the 32-byte record of formats below 7, 12 in the
    // 33-byte record of format 7 and above.
    const std::size_t k = format < 7 ? 11 : 12;
    bytes r(format < 7 ? 32 : 33, 0x00);
    r[0] = 0x02;
    r[1] = format;
    // Within the block the verified flag sits at k, the maximum tries at k+1, the tries used at
    // k+2 and the length bits at k+10; every other byte stays zero.
    r[k] = verified;
    r[k + 1] = triesMax;
    r[k + 2] = used;
    r[k + 10] = lengthBits;
    // A lengthChange of -1 or +1 gives the record the size of the other form, e.g. format 7 cut to
    // 32 bytes, which the facet must refuse.
    r.resize(static_cast<std::size_t>(static_cast<int>(r.size()) + lengthChange), 0x00);
    return toHex(r) + " 90 00";
}

// Lc counts the reference byte 02 and the length byte as well as the PIN, so a six-byte PIN gives
// Lc 08 and length 06.
std::string login(const bytes& pin) {
    return "80 0A 10 00 " + toHex({u8(pin.size() + 2)}) + " 02 " + toHex({u8(pin.size())}) + " " +
           toHex(pin);
}

// maxLength is not a parameter because every Gost2 state these tests read has 32 as its upper
// bound.
void expectState(const CPinInfo& info, u16 minLength, u8 triesLeft, u8 triesMax, u16 verifyState) {
    EXPECT_EQ(info.minLength, minLength);
    EXPECT_EQ(info.maxLength, 32);
    EXPECT_EQ(info.triesLeft, triesLeft);
    EXPECT_EQ(info.triesMax, triesMax);
    EXPECT_EQ(info.verifyState, verifyState);
}

}  // namespace

TEST(Gost2Pin, PathsAndEncoding) {
    Transcript t;
    EXPECT_EQ(t.pin().pathUser(), path{0x0002});
    EXPECT_EQ(t.pin().pathAdmin(), path{0x0001});
    EXPECT_EQ(t.pin().pathGlobal(), path{});
    EXPECT_EQ(t.pin().encoding(), 2);
    // Unblock raises 0xFACE with no exchange queued.
    EXPECT_EQ(raised([&] { t.pin().unblock(PIN); }), 0xFACE);
}

// Tries left is the maximum less the tries used, as a u8: 10 - 3 = 7, and 3 - 4 wraps to 0xFF.
// Length bits 0xE0 give a minimum of 13; 0x1F and 0x00 give 6. A record of the wrong kind or size,
// or no record at all, raises 0x6281 and leaves minimum 0, tries 0xFF and state 0x10.
TEST(Gost2Pin, TheStateFromEitherFormOfTheRecord) {
    struct Case {
        const char* name;
        std::string answer;
        int expected;
        u16 minLength;
        u8 triesLeft;
        u8 triesMax;
        u16 verifyState;
    } cases[] = {
        {"short form at 11", statusAnswer(0x06, 0x01, 10, 3, 0xE0), NO_ERROR, 13, 7, 10, 0xFF},
        {"long form at 12", statusAnswer(0x07, 0x00, 5, 1, 0x1F), NO_ERROR, 6, 4, 5, 0},
        {"only exactly 01 is verified", statusAnswer(0x06, 0x02, 3, 0, 0x00), NO_ERROR, 6, 3, 3, 0},
        {"tries used above the maximum wrap", statusAnswer(0x06, 0, 3, 4, 0x00), NO_ERROR, 6, 0xFF, 3, 0},
        {"long form one byte short", statusAnswer(0x07, 0, 3, 0, 0, -1), 0x6281, 0, 0xFF, 0xFF, 0x10},
        {"short form one byte long", statusAnswer(0x06, 0, 3, 0, 0, 1), 0x6281, 0, 0xFF, 0xFF, 0x10},
        {"not of kind 02", "01 06 " + toHex(bytes(30, 0)) + " 90 00", 0x6281, 0, 0xFF, 0xFF, 0x10},
        {"no data", "90 00", 0x6281, 0, 0xFF, 0xFF, 0x10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Transcript t;
        t.expect(STATUS, c.answer);
        // The select alone sends the status read, and info is read afterwards even when the select
        // raised.
        EXPECT_EQ(raised([&] { t.pin().select(t.pin().pathAdmin()); }), c.expected);
        const CPinInfo info = t.pin().info();
        EXPECT_EQ(info.minLength, c.minLength);
        EXPECT_EQ(info.triesLeft, c.triesLeft);
        EXPECT_EQ(info.triesMax, c.triesMax);
        EXPECT_EQ(info.verifyState, c.verifyState);
    }
}

TEST(Gost2Pin, LengthBoundsOfTheSelectedPin) {
    Transcript t;
    // Before any select the bounds are unknown, so the login is refused with 0x6B00 and nothing is
    // sent.
    EXPECT_EQ(raised([&] { t.pin().login(PIN); }), 0x6B00);
    t.expect(STATUS, statusAnswer(0x06, 0, 3, 0, 0x00));
    t.pin().select({0x0001});
    // After the read, 6 to 32 bytes fit: five and thirty-three bytes are refused locally, for a
    // change as for a login.
    EXPECT_EQ(raised([&] { t.pin().login(bytes(5, 0x31)); }), 0x6B00);
    EXPECT_EQ(raised([&] { t.pin().change(bytes(5, 0x31)); }), 0x6B00);
    EXPECT_EQ(raised([&] { t.pin().login(bytes(33, 0x31)); }), 0x6B00);
    // Whatever path was selected, reference 02 goes to the card.
    t.expect(login(bytes(32, 0x31)), "90 00");
    t.pin().login(bytes(32, 0x31));
}

TEST(Gost2Pin, TheWordsThatPassAndThoseThatDoNot) {
    struct Case {
        const char* answer;
        int expected;
    } cases[] = {
        {"90 00", NO_ERROR}, {"67 01", 0x6300}, {"67 02", 0x6300}, {"67 04", 0x6300},
        {"67 1B", 0x6300},   {"67 1E", 0x6300}, {"67 1F", 0x6300}, {"67 27", 0x6300},
        {"67 03", 0x6983},   {"63 C2", 0xFFFF}, {"63 00", 0xFFFF}, {"69 83", 0xFFFF},
        {"61 10", 0xFFFF},   {"90 01", 0xFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        Transcript t;
        // The record has three tries with one used, so two are left before the login.
        t.expect(STATUS, statusAnswer(0x06, 0, 3, 1, 0x00)).expect(login(PIN), c.answer);
        t.pin().select({0x0002});
        EXPECT_EQ(raised([&] { t.pin().login(PIN); }), c.expected);
        // A passing login marks the PIN verified and resets tries left to the maximum of 3. Any
        // refused word, even one raised as 0xFFFF, spends a try (2 down to 1) and leaves the PIN
        // unverified.
        if (c.expected == NO_ERROR)
            expectState(t.pin().info(), 6, 3, 3, 0xFF);
        else
            expectState(t.pin().info(), 6, 1, 3, 0);
    }
}

TEST(Gost2Pin, ChangeNeedsAPinNotKnownUnverified) {
    const bytes newPin = hex("39 38 37 36 35 34 33");
    const std::string change = "80 0A 20 00 09 02 07 " + toHex(newPin);
    Transcript t;
    // Right after construction the state is unknown: the change goes, though only the empty
    // PIN fits the bounds not yet read.
    EXPECT_EQ(raised([&] { t.pin().change(newPin); }), 0x6B00);
    // The empty change sends Lc 02 with reference 02 and length 00; the seven-byte change sends Lc
    // 09.
    t.expect("80 0A 20 00 02 02 00", "90 00")
        .expect(STATUS, statusAnswer(0x06, 0x01, 3, 0, 0x00))
        .expect(change, "90 00")
        .expect("80 38 10 00", "90 00")
        .expect(STATUS, statusAnswer(0x06, 0x00, 3, 0, 0x00));
    t.pin().change({});
    t.pin().select({0x0002});
    t.pin().change(newPin);
    // A change leaves the state as it was.
    expectState(t.pin().info(), 6, 3, 3, 0xFF);
    t.pin().logout();
    // After the logout the state is known to be unverified, so the change is refused with 0x6283
    // and nothing is sent; a select that reads flag 00 keeps it that way.
    EXPECT_EQ(raised([&] { t.pin().change(newPin); }), 0x6283);
    t.pin().select({0x0002});
    EXPECT_EQ(raised([&] { t.pin().change(newPin); }), 0x6283);
}

TEST(Gost2Pin, LogoutLeavesThePinUnverifiedWhateverTheCardSays) {
    Transcript t;
    t.expect("80 38 10 00", "6A 82");
    // The card's error is still raised, yet the facet records the PIN as unverified.
    EXPECT_EQ(raised([&] { t.pin().logout(); }), 0x6A82);
    EXPECT_EQ(t.pin().info().verifyState, 0);
}
