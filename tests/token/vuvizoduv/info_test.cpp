// Token information of the Vuvizoduv family: GET DATA items held to their lengths and random
// bytes in pieces of at most 8.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "applet_vuvizoduv.h"
#include "support/hex.h"
#include "support/raised.h"
#include "support/scripted_sender.h"

using namespace libapdu;
using namespace testing_support;

namespace {

// Each case scripts one GET DATA answer. Only exactly four data bytes before 90 00 are accepted:
// three or five raise 0x6281, and a card refusal of 6A 88 comes back as 0x6A82.
TEST(VuvizoduvInfo, Version) {
    struct Case {
        const char* answer;
        const char* expected;
        int code;
    };
    const Case cases[] = {
        {"01 02 03 04 90 00", "01 02 03 04", NO_ERROR},
        {"01 02 03 90 00", "", 0x6281},
        {"01 02 03 04 05 90 00", "", 0x6281},
        {"6A 88", "", 0x6A82},
    };
    // A fresh ScriptedSender and applet per case, so nothing read in one case is carried into the
    // next; the answer text is streamed into each failure to tell the cases apart.
    for (const Case& c : cases) {
        ScriptedSender card;
        card.expect("00 CB 00 03 00", c.answer);
        CAppletVuvizoduv applet(&card);
        bytes version;
        // raised runs the call and gives back the code it raised, NO_ERROR when none; the empty
        // expected version shows that a rejected answer stores none of its bytes.
        EXPECT_EQ(raised([&] { version = applet.info()->version(0); }), c.code) << c.answer;
        EXPECT_EQ(version, hex(c.expected)) << c.answer;
    }
}

// The same APDU is scripted twice for each item, so selectors 0 and 1, and 2 and 0xFF, build one
// command and get one answer; each call also goes to the card again rather than reusing the first
// result.
TEST(VuvizoduvInfo, TheSelectorChangesNothing) {
    ScriptedSender card;
    card.expect("00 CB 00 03 00", "01 02 03 04 90 00")
        .expect("00 CB 00 03 00", "01 02 03 04 90 00")
        .expect("80 CB 01 14 00", "11 22 33 44 55 66 77 88 90 00")
        .expect("80 CB 01 14 00", "11 22 33 44 55 66 77 88 90 00");
    CAppletVuvizoduv applet(&card);
    EXPECT_EQ(applet.info()->version(0), applet.info()->version(1));
    EXPECT_EQ(applet.info()->id(2), applet.info()->id(0xFF));
}

// The identifier must be exactly eight data bytes: seven, nine or none raise 0x6281, and a refusal
// of 69 85 comes back as 0x6900.
TEST(VuvizoduvInfo, TheIdentifierIsEightBytes) {
    struct Case {
        const char* answer;
        int code;
    };
    const Case cases[] = {
        {"11 22 33 44 55 66 77 88 90 00", NO_ERROR},
        {"11 22 33 44 55 66 77 90 00", 0x6281},
        {"11 22 33 44 55 66 77 88 99 90 00", 0x6281},
        {"90 00", 0x6281},
        {"69 85", 0x6900},
    };
    for (const Case& c : cases) {
        ScriptedSender card;
        card.expect("80 CB 01 14 00", c.answer);
        CAppletVuvizoduv applet(&card);
        EXPECT_EQ(raised([&] { applet.info()->id(2); }), c.code) << c.answer;
    }
}

// Four bytes read big-endian (00 01 00 00 gives 65536) and two bytes also pass (10 00 gives 4096);
// three or one byte raise 0x6281.
TEST(VuvizoduvInfo, MemoryFiguresInFourOrTwoBytes) {
    struct Case {
        const char* answer;
        u32 expected;
        int code;
    };
    const Case cases[] = {
        {"00 01 00 00 90 00", 65536, NO_ERROR},
        {"FF FF FF FF 90 00", 0xFFFFFFFFu, NO_ERROR},
        {"10 00 90 00", 4096, NO_ERROR},
        {"01 02 03 90 00", 0, 0x6281},
        {"01 90 00", 0, 0x6281},
        {"6A 88", 0, 0x6A82},
    };
    for (const Case& c : cases) {
        // Every case runs for both figures, with free memory asked by P2 11 and total by P2 10.
        for (bool free : {true, false}) {
            ScriptedSender card;
            card.expect(free ? "80 CB 01 11 00" : "80 CB 01 10 00", c.answer);
            CAppletVuvizoduv applet(&card);
            // Starts at 0, so a failed read must leave the figure unset.
            u32 figure = 0;
            EXPECT_EQ(raised([&] {
                          figure = free ? applet.info()->memoryFree() : applet.info()->memoryTotal();
                      }),
                      c.code)
                << c.answer;
            EXPECT_EQ(figure, c.expected) << c.answer;
        }
    }
}

// Twenty bytes come in pieces of 8, 8 and 4, joined in order; rnd(0) gives an empty result with no
// fourth command scripted for it.
TEST(VuvizoduvInfo, RandomBytesInPiecesOfAtMostEight) {
    ScriptedSender card;
    card.expect("00 84 00 00 08", "01 02 03 04 05 06 07 08 90 00")
        .expect("00 84 00 00 08", "11 12 13 14 15 16 17 18 90 00")
        .expect("00 84 00 00 04", "21 22 23 24 90 00");
    CAppletVuvizoduv applet(&card);
    EXPECT_EQ(applet.info()->rnd(20),
              hex("01 02 03 04 05 06 07 08 11 12 13 14 15 16 17 18 21 22 23 24"));
    EXPECT_TRUE(applet.info()->rnd(0).empty());
}

// Ten bytes ask 8 then 2; a second piece of seven or nine bytes raises 0x6281, and the first eight
// bytes are not returned either.
TEST(VuvizoduvInfo, APieceOfAnotherLengthDropsEverything) {
    for (const char* answer : {"01 02 03 04 05 06 07 90 00", "01 02 03 04 05 06 07 08 09 90 00"}) {
        ScriptedSender card;
        card.expect("00 84 00 00 08", "01 02 03 04 05 06 07 08 90 00").expect("00 84 00 00 02", answer);
        CAppletVuvizoduv applet(&card);
        // Ten bytes: the second piece asks two and gets another count.
        EXPECT_EQ(raised([&] { applet.info()->rnd(10); }), 0x6281) << answer;
    }
    // Five bytes fit one piece asked at exactly that length; the refusal 6A 86 comes back as
    // 0x6B00.
    ScriptedSender refused;
    refused.expect("00 84 00 00 05", "6A 86");
    CAppletVuvizoduv applet(&refused);
    EXPECT_EQ(raised([&] { applet.info()->rnd(5); }), 0x6B00);
}

// Colour is 0xFF and FIPS mode is false; value and isMorvaneSMSupport raise 0xFACE, and nothing at
// all reaches the card.
TEST(VuvizoduvInfo, NoColourNoFipsModeAndNoValues) {
    ScriptedSender card;
    CAppletVuvizoduv applet(&card);
    EXPECT_EQ(applet.info()->color(), 0xFF);
    EXPECT_FALSE(applet.info()->isFips());
    EXPECT_EQ(raised([&] { applet.info()->value(1); }), 0xFACE);
    EXPECT_EQ(raised([&] { applet.info()->isMorvaneSMSupport(); }), 0xFACE);
    EXPECT_TRUE(card.script()->sent.empty());
}

}  // namespace
