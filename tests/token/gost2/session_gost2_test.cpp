// The Gost2 secure session over transcripts.
#include <gtest/gtest.h>

#include "gost2_transcript.h"
#include "support/hex.h"
#include "support/raised.h"

using namespace libapdu;
using namespace testing_support;
using gost2_testing::Transcript;

namespace {

const char* const STATUS = "80 38 20 00 00";
// Ends the mode this facet set last; it is sent before any new mode and by endSession.
const char* const END = "80 AA 20 00";

// A short-form record of format 06 with the secure-messaging status at byte 23; a length of 33
// gives it the wrong size.
std::string statusWithSM(u8 sm, std::size_t length = 32) {
    bytes r(length, 0x00);
    r[0] = 0x02;
    r[1] = 0x06;
    r[23] = sm;
    return toHex(r) + " 90 00";
}

}  // namespace

TEST(Gost2Session, StartWithAndWithoutASlotIndex) {
    const bytes key(64, 0x4B);
    const bytes reply(64, 0x52);
    Transcript t;
    // A nonzero slot index goes before the key's leading 01 and raises Lc from 41 to 42, while
    // slot 0 sends no index; each command ends with Le 00.
    t.expect("80 4E 10 04 41 01 " + toHex(key) + " 00", toHex(reply) + " 90 00")
        .expect("80 4E 10 04 42 03 01 " + toHex(key) + " 00", toHex(reply) + " 90 00")
        .expect("80 4E 10 04 42 04 01 " + toHex(key) + " 00", toHex(bytes(63, 0x52)) + " 90 00");
    EXPECT_EQ(t.session().startSetMorvaneSM(key, 0), reply);
    EXPECT_EQ(t.session().startSetMorvaneSM(key, 3), reply);
    // The reply must be 64 bytes, so 63 raises 0x6281. Slot 5 and a 63-byte key are refused with
    // 0x6B00 before anything is sent.
    EXPECT_EQ(raised([&] { t.session().startSetMorvaneSM(key, 4); }), 0x6281);
    EXPECT_EQ(raised([&] { t.session().startSetMorvaneSM(key, 5); }), 0x6B00);
    EXPECT_EQ(raised([&] { t.session().startSetMorvaneSM(bytes(63, 0x4B), 1); }), 0x6B00);
}

TEST(Gost2Session, Finish) {
    const bytes value(32, 0x56);
    Transcript t;
    // The value and the answer must both be 32 bytes: a 33-byte answer raises 0x6281, and a
    // 31-byte value raises 0x6B00 with nothing sent.
    t.expect("80 4E 20 00 20 " + toHex(value), toHex(bytes(32, 0x57)) + " 90 00")
        .expect("80 4E 20 00 20 " + toHex(value), toHex(bytes(33, 0x57)) + " 90 00");
    EXPECT_EQ(t.session().finishSetMorvaneSM(value), bytes(32, 0x57));
    EXPECT_EQ(raised([&] { t.session().finishSetMorvaneSM(value); }), 0x6281);
    EXPECT_EQ(raised([&] { t.session().finishSetMorvaneSM(bytes(31, 0x56)); }), 0x6B00);
}

TEST(Gost2Session, StatusIsByte23OfTheShortRecord) {
    Transcript t;
    t.expect(STATUS, statusWithSM(0x03)).expect(STATUS, statusWithSM(0x03, 33));
    EXPECT_EQ(t.session().getStatusSM(), 0x03);
    EXPECT_EQ(raised([&] { t.session().getStatusSM(); }), 0x6281);
}

TEST(Gost2Session, StatusChangesOnlyFromTwoOrThree) {
    Transcript t;
    // Target 1 is refused locally before any status read.
    EXPECT_EQ(raised([&] { t.session().setStatusSM(1); }), 0x6B00);
    // Each change first reads the status. Status 1 gives 0x6900 without a send; status 3 lets 0
    // go; status 2 lets 3 go.
    t.expect(STATUS, statusWithSM(0x01))
        .expect(STATUS, statusWithSM(0x03))
        .expect("80 4E 30 00 01 00", "90 00")
        .expect(STATUS, statusWithSM(0x02))
        .expect("80 4E 30 00 01 03", "67 05");
    EXPECT_EQ(raised([&] { t.session().setStatusSM(0); }), 0x6900);
    t.session().setStatusSM(0);
    // The card's 67 05 is raised as 0x6900.
    EXPECT_EQ(raised([&] { t.session().setStatusSM(3); }), 0x6900);
}

TEST(Gost2Session, ModesEndTheModeThisFacetSet) {
    Transcript t;
    // Nothing set yet: nothing to end.
    t.session().endSession();
    // The first limited mode is sent alone, and each later set sends END first. Mode data goes as
    // tag 02 plus a length, with Lc two more than the data: three bytes give Lc 05, no bytes give
    // 02 00. The second endSession sends nothing, as no mode is left.
    t.expect("80 AA 10 03", "90 00")
        .expect(END, "90 00")
        .expect("80 AA 10 03", "90 00")
        .expect(END, "90 00")
        .expect("80 AA 10 01 05 02 03 AA BB CC", "90 00")
        .expect(END, "90 00")
        .expect("80 AA 10 02 02 02 00", "90 00")
        .expect(END, "90 00")
        .expect("80 AA 10 0A", "90 00")
        .expect(END, "90 00");
    t.session().setLimitedSession();
    t.session().setLimitedSession();
    t.session().setStrictSession(hex("AA BB CC"));
    t.session().setStandartSession({});
    t.session().setOfflineSession();
    t.session().endSession();
    t.session().endSession();
}

TEST(Gost2Session, FailuresLeaveTheRecordOfWhatIsSet) {
    Transcript t;
    t.expect("80 AA 10 03", "90 00")
        // The end fails: the mode stays set and the new one is not asked for.
        .expect(END, "67 05")
        .expect(END, "90 00")
        // The new mode fails after the end: nothing is set.
        .expect("80 AA 10 0A", "67 05");
    t.session().setLimitedSession();
    EXPECT_EQ(raised([&] { t.session().setOfflineSession(); }), 0x6900);
    EXPECT_EQ(raised([&] { t.session().setOfflineSession(); }), 0x6900);
    t.session().endSession();
}

TEST(Gost2Session, SessionDataMustFitItsLengthByte) {
    Transcript t;
    const bytes longest(253, 0x44);
    // 253 bytes give Lc FF, the largest value; 254 bytes would need 256, so they are refused with
    // 0x6B00 and nothing is sent.
    t.expect("80 AA 10 01 FF 02 FD " + toHex(longest), "90 00");
    t.session().setStrictSession(longest);
    EXPECT_EQ(raised([&] { t.session().setStandartSession(bytes(254, 0x44)); }), 0x6B00);
}
