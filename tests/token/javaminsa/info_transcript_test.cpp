// The Java, Minsa and card-manager information facets against the exact command bytes and
// the answer layouts of the applets.
#include <gtest/gtest.h>

#include "appinfo/info_java.h"
#include "appinfo/info_minsa.h"
#include "applet_java.h"
#include "applet_javamanager.h"
#include "applet_minsa.h"
#include "support/java_family_bytes.h"
#include "support/hex.h"
#include "support/raised.h"

using namespace libapdu;
using javatest::FamilyBytes;
using namespace testing_support;

namespace {

// Every test gets its own ScriptedSender and applet, so any cached value starts empty.
class InfoTranscript : public ::testing::TestWithParam<FamilyBytes> {
protected:
    std::string getData(const char* item) const {
        // The family's GET DATA header, the one-byte item, and an Le of 00.
        return std::string(GetParam().getData) + " " + item + " 00";
    }
    std::unique_ptr<IApplet> applet(ISender& s) const { return GetParam().makeApplet(&s); }
};

INSTANTIATE_TEST_SUITE_P(Families, InfoTranscript,
                         ::testing::Values(javatest::JAVA_BYTES, javatest::MINSA_BYTES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

TEST_P(InfoTranscript, VersionWhateverTheSelector) {
    ScriptedSender sender;
    auto a = applet(sender);
    // The selector is ignored, yet every call sends its own GET DATA 11; four calls use four
    // expected commands.
    for (u8 n : {0, 1, 2, 0xFF}) {
        sender.expect(getData("11"), "11 02 01 05 90 00");
        EXPECT_EQ(a->info()->version(n), hex("01 05"));
    }
}

// Item 07 holds 05 (colour), 01 (the eight-byte serial) and 04 (the date). Every call reads 07
// again, so each one needs its own expected command.
TEST_P(InfoTranscript, TheTokenItemHoldsSerialDateAndColour) {
    const std::string token = "07 11 05 01 03 01 08 11 22 33 44 55 66 77 88 04 02 20 24 90 00";
    ScriptedSender sender;
    auto a = applet(sender);
    sender.expect(getData("07"), token);
    EXPECT_EQ(a->info()->color(), 3);
    sender.expect(getData("07"), token);
    EXPECT_EQ(a->info()->id(2), hex("11 22 33 44 55 66 77 88"));
    sender.expect(getData("07"), token);
    EXPECT_EQ(a->info()->value(1), hex("20 24"));
    // value(0) and value(2) return empty without sending; nothing is scripted for them.
    EXPECT_TRUE(a->info()->value(0).empty());
    EXPECT_TRUE(a->info()->value(2).empty());
    // The colour is the low byte of a longer number; the long length form reads alike.
    sender.expect(getData("07"), "07 FF 00 05 05 03 00 01 09 90 00");
    EXPECT_EQ(a->info()->color(), 9);
}

TEST_P(InfoTranscript, MalformedOrMissingElementsAreRefused) {
    // Each answer below is refused with 6281: the wrong item, 07 without 01, an 01 past the end of
    // 07, a 07 past the end of the answer, or a 00 or FF byte in front of 07.
    const char* answers[] = {
        "90 00",
        "11 02 01 05 90 00",
        // 07 without 01 inside.
        "07 03 05 01 03 90 00",
        // 01 runs past the end of 07, though not past the answer.
        "07 03 01 08 11 22 33 44 55 66 77 88 90 00",
        "07 0A 01 08 11 22 90 00",
        "00 07 02 01 00 90 00",
        "FF 07 02 01 00 90 00",
    };
    for (const char* answer : answers) {
        ScriptedSender sender;
        sender.expect(getData("07"), answer);
        auto a = applet(sender);
        EXPECT_EQ(raised([&] { a->info()->id(2); }), 0x6281) << answer;
    }
    // No status word at all: the status-word facet's verdict, never a read of nothing.
    for (const char* answer : {"", "90"}) {
        ScriptedSender sender;
        sender.expect(getData("07"), answer);
        auto a = applet(sender);
        EXPECT_NE(raised([&] { a->info()->id(2); }), NO_ERROR) << answer;
    }
}

// 14 is read by memoryFree and 13 by memoryTotal. A value longer than four bytes uses its first
// four ("00 00 01 00 FF FF" gives 256); an empty one gives 0. Element 13 is still found after an
// unrelated element 01.
TEST_P(InfoTranscript, MemoryFigures) {
    struct Case {
        const char* item;
        const char* answer;
        u32 expected;
    } cases[] = {
        {"14", "14 02 01 00", 256},
        {"14", "14 06 00 00 01 00 FF FF", 256},
        {"14", "14 00", 0},
        {"13", "13 04 00 01 00 00", 0x10000},
        {"13", "01 01 00 13 01 80", 0x80},
    };
    for (const Case& c : cases) {
        ScriptedSender sender;
        sender.expect(getData(c.item), std::string(c.answer) + " 90 00");
        auto a = applet(sender);
        const u32 value = std::string(c.item) == "14" ? a->info()->memoryFree() : a->info()->memoryTotal();
        EXPECT_EQ(value, c.expected) << c.answer;
    }
}

TEST_P(InfoTranscript, StatusWordsOfTheCardPassUnchanged) {
    ScriptedSender sender;
    // The card's 6A88 reaches the caller as 6A82 and its 6982 as 6900.
    sender.expect(getData("14"), "6A 88");
    sender.expect(getData("07"), "69 82");
    auto a = applet(sender);
    EXPECT_EQ(raised([&] { a->info()->memoryFree(); }), 0x6A82);
    EXPECT_EQ(raised([&] { a->info()->id(2); }), 0x6900);
}

// Requests ask for at most 32 (0x20) bytes: 70 = 32 + 32 + 6. rnd(0) sends nothing.
TEST_P(InfoTranscript, RandomBytesComeInPiecesOfThirtyTwo) {
    const std::string random = GetParam().random;
    ScriptedSender sender;
    auto a = applet(sender);
    EXPECT_TRUE(a->info()->rnd(0).empty());
    sender.expect(random + " 20", testing_support::toHex(testing_support::repeat(1, 32)) + " 90 00");
    sender.expect(random + " 20", testing_support::toHex(testing_support::repeat(2, 32)) + " 90 00");
    sender.expect(random + " 06", "03 03 03 03 03 03 90 00");
    EXPECT_EQ(a->info()->rnd(70),
              testing_support::join({testing_support::repeat(1, 32),
                                     testing_support::repeat(2, 32), testing_support::repeat(3, 6)}));
    // A piece shorter (31 of 32) or longer (6 of 5) than asked is refused with 6281.
    sender.expect(random + " 20", testing_support::toHex(testing_support::repeat(1, 31)) + " 90 00");
    EXPECT_EQ(raised([&] { a->info()->rnd(70); }), 0x6281);
    sender.expect(random + " 05", "01 02 03 04 05 06 90 00");
    EXPECT_EQ(raised([&] { a->info()->rnd(5); }), 0x6281);
}

// The flag is file 000A under the application directory. A missing file, a file of one byte, and a
// READ refused with 6982 all count as "no FIPS" and are kept; a one-byte file is not read at all.
TEST_P(InfoTranscript, TheFipsFlagIsReadOnce) {
    struct Case {
        const char* name;
        std::function<void(ScriptedSender&)> script;
        bool fips;
    } cases[] = {
        {"flag set", [&](ScriptedSender& s) { javatest::expectFipsProbe(s, GetParam(), true); }, true},
        {"flag clear", [&](ScriptedSender& s) { javatest::expectFipsProbe(s, GetParam(), false); },
         false},
        {"no flag file",
         [&](ScriptedSender& s) {
             s.expect(std::string(GetParam().selectPath) + " 06 66 66 50 00 00 0A 00", "6A 82");
         },
         false},
        {"a file of one byte",
         [&](ScriptedSender& s) {
             s.expect(std::string(GetParam().selectPath) + " 06 66 66 50 00 00 0A 00",
                      javatest::fileAnswer("00 01"));
         },
         false},
        {"a refused read",
         [&](ScriptedSender& s) {
             s.expect(std::string(GetParam().selectPath) + " 06 66 66 50 00 00 0A 00",
                      javatest::fileAnswer("00 02"));
             s.expect(std::string(GetParam().read) + " 04 0E 02 00 00 02", "69 82");
         },
         false},
    };
    for (const Case& c : cases) {
        ScriptedSender sender;
        c.script(sender);
        auto a = applet(sender);
        EXPECT_EQ(a->info()->isFips(), c.fips) << c.name;
        // The second answer comes from memory: the transcript has nothing more.
        EXPECT_EQ(a->info()->isFips(), c.fips) << c.name;
    }
}

// A failure of the moment (a card failure, a refusal that names no lasting reason) says
// nothing of the mode: taken for "no FIPS" and remembered, it would give a FIPS token the PIN
// paths and keys of a plain one for the rest of its life. It reaches the caller instead.
TEST_P(InfoTranscript, AFipsFlagThatCouldNotBeReadIsAskedForAgain) {
    const struct {
        const char* answer;
        libapdu::u16 code;
    } failures[] = {{"6F 00", 0x6F00}, {"65 81", 0x6400}};
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.answer);
        ScriptedSender sender;
        sender.expect(std::string(GetParam().selectPath) + " 06 66 66 50 00 00 0A 00",
                      javatest::fileAnswer("00 02"));
        sender.expect(std::string(GetParam().read) + " 04 0E 02 00 00 02", failure.answer);
        auto a = applet(sender);
        EXPECT_EQ(raised([&] { a->info()->isFips(); }), failure.code);
        // Asked again, the card is read afresh; the file system's caller has nothing selected
        // that the facet would have to put back.
        javatest::expectFipsProbe(sender, GetParam(), true);
        EXPECT_TRUE(a->info()->isFips());
        // After one good read the flag is kept; nothing more is scripted.
        EXPECT_TRUE(a->info()->isFips());
    }
}

TEST_P(InfoTranscript, NoSecureMessagingInformation) {
    ScriptedSender silent;
    auto a = applet(silent);
    // All three secure-messaging calls give FACE without sending anything.
    EXPECT_EQ(raised([&] { a->info()->isMorvaneSMSupport(); }), 0xFACE);
    EXPECT_EQ(raised([&] { a->info()->getMorvaneSMInfo(0); }), 0xFACE);
    EXPECT_EQ(raised([&] { a->info()->setMorvaneSMInfo({}, 0, {}, {}, 0); }), 0xFACE);
}

// Java reads item 07 with 00 CA 01 07 and Minsa with 80 02 01 07; both take the value of element
// 04 within it. A CInfoJava built with nullptr gives FACE.
TEST(JavaInfoFacet, ManufacturingDateIsTheValueOfElementFourInSeven) {
    ScriptedSender sender;
    sender.expect("00 CA 01 07 00", "07 06 04 04 20 24 03 15 90 00");
    sender.expect("80 02 01 07 00", "07 06 04 04 20 25 01 01 90 00");
    CInfoJava java(nullptr);
    CAppletJava javaApplet(&sender);
    EXPECT_EQ(dynamic_cast<CInfoJava*>(javaApplet.info())->ManufacturingDate(), hex("20 24 03 15"));
    CAppletMinsa minsaApplet(&sender);
    EXPECT_EQ(dynamic_cast<CInfoMinsa*>(minsaApplet.info())->ManufacturingDate(), hex("20 25 01 01"));
    EXPECT_EQ(raised([&] { java.ManufacturingDate(); }), 0xFACE);
}

TEST(JavaManagerInfo, VersionFromAFullLifeCycleRecord) {
    // 9F 7F of 42 (2A) bytes valued 0 to 41. Value bytes 8 and 9 are set to 12 34, and version
    // returns them in reverse order, 34 12.
    bytes record = hex("9F 7F 2A");
    for (int i = 0; i < 42; ++i) record << static_cast<u8>(i);
    record[3 + 8] = 0x12;
    record[3 + 9] = 0x34;
    record << 0x90 << 0x00;
    ScriptedSender sender;
    CAppletJavaManager manager(&sender);
    // Both selectors re-read the record; neither answer is kept.
    for (u8 n : {1, 0}) {
        sender.expect(hex("80 CA 9F 7F 00"), record);
        EXPECT_EQ(manager.info()->version(n), hex("34 12"));
    }
}

TEST(JavaManagerInfo, IdentifierAndValueFromTheirElements) {
    ScriptedSender sender;
    CAppletJavaManager manager(&sender);
    sender.expect("80 CA 00 46 00", "46 03 01 02 03 90 00");
    EXPECT_EQ(manager.info()->id(2), hex("01 02 03"));
    // A wrong tag (47) and an element longer than its data (05 for three bytes) are both refused
    // with 6281.
    sender.expect("80 CA 00 46 00", "47 03 01 02 03 90 00");
    EXPECT_EQ(raised([&] { manager.info()->id(0); }), 0x6281);
    sender.expect("80 CA 00 46 00", "46 05 01 02 03 90 00");
    EXPECT_EQ(raised([&] { manager.info()->id(0); }), 0x6281);
    // value(2) reads 00 CA 00 01 and takes element 01's AA BB after an unrelated element 02.
    sender.expect("00 CA 00 01 00", "02 01 FF 01 02 AA BB 90 00");
    EXPECT_EQ(manager.info()->value(2), hex("AA BB"));
    sender.expect("00 CA 00 01 00", "6A 88");
    EXPECT_EQ(raised([&] { manager.info()->value(2); }), 0x6A82);
    // value(1) and value(0) return empty without sending.
    EXPECT_TRUE(manager.info()->value(1).empty());
    EXPECT_TRUE(manager.info()->value(0).empty());
}

TEST(JavaManagerInfo, OffersNothingElse) {
    ScriptedSender silent;
    CAppletJavaManager manager(&silent);
    // Every other facet call gives FACE without sending.
    EXPECT_EQ(raised([&] { manager.info()->rnd(8); }), 0xFACE);
    EXPECT_EQ(raised([&] { manager.info()->isFips(); }), 0xFACE);
    EXPECT_EQ(raised([&] { manager.info()->color(); }), 0xFACE);
    EXPECT_EQ(raised([&] { manager.info()->memoryFree(); }), 0xFACE);
    EXPECT_EQ(raised([&] { manager.info()->memoryTotal(); }), 0xFACE);
}
