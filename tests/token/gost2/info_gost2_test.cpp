// The Gost2 information records over transcripts.
#include <gtest/gtest.h>

#include "gost2_transcript.h"
#include "support/hex.h"
#include "support/raised.h"

using namespace libapdu;
using namespace testing_support;
using gost2_testing::Transcript;

namespace {

// Record 00 is read with P1 20, the tag in P2, and Le 00.
const char* const RECORD_00 = "80 38 20 00 00";

// Record 00 of `length` bytes beginning with the two format bytes, each further byte its
// own offset.
bytes record00(u8 first, u8 second, std::size_t length) {
    bytes r(length);
    // Each byte holds its own offset, so the tests can tell from the values where the free-memory
    // and id fields were taken.
    for (std::size_t i = 0; i < length; ++i) r[i] = static_cast<u8>(i);
    r[0] = first;
    r[1] = second;
    return r;
}

std::string answer(const bytes& data) { return toHex(data) + " 90 00"; }

}  // namespace

// Each tag needs an exact length. One byte more or one byte fewer gives 0x6281.
TEST(Gost2Information, RecordsAndTheirLengths) {
    struct Case {
        u8 tag;
        std::size_t length;
    } cases[] = {{0x02, 64}, {0x03, 32}, {0x05, 2}, {0x06, 1}, {0x07, 1}, {0x09, 6}, {0x0B, 32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        const std::string command = "80 38 20 " + toHex({c.tag}) + " 00";
        Transcript t;
        t.expect(command, answer(bytes(c.length, 0x11)))
            .expect(command, answer(bytes(c.length + 1, 0x11)))
            .expect(command, answer(bytes(c.length - 1, 0x11)));
        EXPECT_EQ(t.info().get_info(c.tag), bytes(c.length, 0x11));
        EXPECT_EQ(raised([&] { t.info().get_info(c.tag); }), 0x6281);
        EXPECT_EQ(raised([&] { t.info().get_info(c.tag); }), 0x6281);
    }
}

TEST(Gost2Information, TagsThatAreNoRecordOfTheFacetAreRefusedUnsent) {
    Transcript t;
    for (u8 tag : {0x01, 0x08, 0x0A, 0x0C, 0x10, 0xFF}) {
        SCOPED_TRACE(tag);
        // These tags are refused with 0x6B00 and have no exchange scripted.
        EXPECT_EQ(raised([&] { t.info().get_info(tag); }), 0x6B00);
    }
}

// The short form is 32 bytes with format 02 06: free memory at offset 6 and id from offset 24 to
// the end. The long form is 33 bytes with format 01 09 or 02 07: free memory at 7 and id from 25.
// A length that does not match the format gives 0x6281.
TEST(Gost2Information, RecordZeroInItsTwoForms) {
    struct Case {
        const char* name;
        bytes record;
        int expected;
        std::size_t freeAt;
        std::size_t idAt;
    } cases[] = {
        {"short form", record00(0x02, 0x06, 32), NO_ERROR, 6, 24},
        {"long form", record00(0x01, 0x09, 33), NO_ERROR, 7, 25},
        {"02 07 is the long form", record00(0x02, 0x07, 33), NO_ERROR, 7, 25},
        {"02 07 short", record00(0x02, 0x07, 32), 0x6281, 0, 0},
        {"02 06 long", record00(0x02, 0x06, 33), 0x6281, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Transcript t;
        t.expect(RECORD_00, answer(c.record));
        if (c.expected != NO_ERROR) {
            EXPECT_EQ(raised([&] { t.info().memoryFree(); }), c.expected);
            continue;
        }
        const u8* p = &c.record[c.freeAt];
        // The four bytes at freeAt are assembled in big-endian order.
        EXPECT_EQ(t.info().memoryFree(), u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | p[3]);
        // id and version each read record 00 again, so two more answers are scripted.
        t.expect(RECORD_00, answer(c.record)).expect(RECORD_00, answer(c.record));
        EXPECT_EQ(t.info().id(2), bytes(c.record.begin() + c.idAt, c.record.end()));
        EXPECT_EQ(t.info().version(0), bytes(c.record.begin(), c.record.begin() + 3));
    }
}

TEST(Gost2Information, FreeMemoryIsBigEndian) {
    bytes record = record00(0x02, 0x06, 32);
    // The bytes 00 01 00 00 at offset 6 read as 65536.
    record[6] = 0x00;
    record[7] = 0x01;
    record[8] = 0x00;
    record[9] = 0x00;
    Transcript t;
    t.expect(RECORD_00, answer(record));
    EXPECT_EQ(t.info().memoryFree(), 65536u);
}

TEST(Gost2Information, FixedAnswersSendNothing) {
    Transcript t;
    // None of these calls has an exchange scripted.
    EXPECT_FALSE(t.info().isFips());
    EXPECT_EQ(t.info().color(), 0xFF);
    EXPECT_EQ(t.info().memoryTotal(), 0xFFFFFFFFu);
    EXPECT_EQ(raised([&] { t.info().value(0); }), 0xFACE);
}

// Each random command returns 32 bytes. rnd(8) and rnd(32) each use one answer. rnd(36) uses two,
// 32 + 4. rnd(0) sends nothing. A 31-byte answer gives 0x6281.
TEST(Gost2Information, RandomBytesAreAsManyAsAsked) {
    const std::string random = "80 3E D0 00 00";
    bytes first(32), second(32);
    for (std::size_t i = 0; i < 32; ++i) {
        first[i] = static_cast<u8>(i);
        second[i] = static_cast<u8>(0x80 + i);
    }
    Transcript t;
    t.expect(random, answer(first))
        .expect(random, answer(first))
        .expect(random, answer(first))
        .expect(random, answer(second))
        .expect(random, answer(bytes(31, 0)));
    EXPECT_EQ(t.info().rnd(8), bytes(first.begin(), first.begin() + 8));
    EXPECT_EQ(t.info().rnd(32), first);
    bytes expected = first;
    expected.insert(expected.end(), second.begin(), second.begin() + 4);
    EXPECT_EQ(t.info().rnd(36), expected);
    EXPECT_EQ(t.info().rnd(0), bytes{});
    EXPECT_EQ(raised([&] { t.info().rnd(1); }), 0x6281);
}

TEST(Gost2Information, MorvaneSupportFromRecordFour) {
    struct Case {
        const char* name;
        bytes record0;
        bytes record4;
        bool supported;
    } cases[] = {
        {"bit set", record00(0x01, 0x09, 33), join({bytes(15, 0), {0x05}}), true},
        {"bit clear", record00(0x01, 0x09, 33), join({bytes(15, 0), {0x03}}), false},
        {"short form has no such byte", record00(0x02, 0x06, 32), bytes(13, 0xFF), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Transcript t;
        t.expect(RECORD_00, answer(c.record0)).expect("80 38 20 04 00", answer(c.record4));
        EXPECT_EQ(t.info().isMorvaneSMSupport(), c.supported);
    }
    Transcript t;
    // A 16-byte record 04 after a short-form record 00 gives 0x6281.
    t.expect(RECORD_00, answer(record00(0x02, 0x06, 32)))
        .expect("80 38 20 04 00", answer(bytes(16, 0xFF)));
    EXPECT_EQ(raised([&] { t.info().isMorvaneSMSupport(); }), 0x6281);
}

TEST(Gost2Information, SecureMessagingSlots) {
    Transcript t;
    // Slots 0 and 5 are refused with 0x6B00 without sending anything. Slots are read with "80 38
    // 20 08 01" followed by the slot number, and need exactly 29 bytes.
    for (u8 slot : {0, 5}) EXPECT_EQ(raised([&] { t.info().getMorvaneSMInfo(slot); }), 0x6B00);
    t.expect("80 38 20 08 01 04 00", answer(bytes(29, 0x29)))
        .expect("80 38 20 08 01 01 00", answer(bytes(28, 0x29)));
    EXPECT_EQ(t.info().getMorvaneSMInfo(4), bytes(29, 0x29));
    EXPECT_EQ(raised([&] { t.info().getMorvaneSMInfo(1); }), 0x6281);
}

// The refusals show the accepted shapes: a of 4 bytes, b from 1 to 3, c of 16 bytes, d of 64
// bytes, and mode 2 or 4. Mode 4 sends class 80 3A P1 30 and mode 2 sends 80 0A P1 20. In both, Lc
// 56 = 86 = 1 + 4 + 1 + 16 + 64.
TEST(Gost2Information, SetSecureMessagingInformation) {
    const bytes a(4, 0xA1), c(16, 0xC1), d(64, 0xD1);
    Transcript t;
    struct Bad {
        const char* name;
        bytes a;
        u8 b;
        bytes c;
        bytes d;
        u8 mode;
    } bad[] = {
        {"a of 3, all else wrong too", bytes(3), 0, bytes(1), bytes(1), 0},
        {"b of 0", a, 0, c, d, 2},
        {"b of 4", a, 4, c, d, 2},
        {"c of 15", a, 1, bytes(15), d, 2},
        {"d of 65", a, 1, c, bytes(65), 2},
        {"mode 3", a, 1, c, d, 3},
    };
    for (const Bad& x : bad) {
        SCOPED_TRACE(x.name);
        EXPECT_EQ(raised([&] { t.info().setMorvaneSMInfo(x.a, x.b, x.c, x.d, x.mode); }), 0x6B00);
    }
    t.expect("80 3A 30 01 56 04 " + toHex(a) + " 02 " + toHex(c) + " " + toHex(d), "90 00")
        .expect("80 0A 20 01 56 02 " + toHex(a) + " 03 " + toHex(c) + " " + toHex(d), "6A 82");
    t.info().setMorvaneSMInfo(a, 2, c, d, 4);
    EXPECT_EQ(raised([&] { t.info().setMorvaneSMInfo(a, 3, c, d, 2); }), 0x6A82);
    // The last command sent is 91 bytes: a 5-byte header plus 86 bytes of data.
    EXPECT_EQ(t.sender.script()->sent.back().size(), 91u);
}
