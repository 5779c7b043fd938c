// Removal, listing and resizing on the Vuvizoduv card: which of the card's objects a remove
// deletes, named listings of logical children, the D2 items read within their bounds, and
// the answers gathered through chaining under its bound.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/hex.h"
#include "support/raised.h"
#include "support/scripted_sender.h"
#include "vuvizoduv_fixture.h"

using namespace libapdu;
using namespace vuvtest;
using namespace testing_support;

namespace {

const path CONTAINERS_PATH = {0xE00E, 0x0B00};

TEST(VuvizoduvRemove, AFileOutsideTheHomeDirectory) {
    ScriptedSender card;
    card.expect(selectPath("3F00 3000 C000"), efAnswer("C0 00", "00 80")).expect("00 E4 00 00", "90 00");
    TestApplet applet(&card);
    applet.fs()->select({0x3F00, 0x3000, 0xC000});
    applet.fs()->remove();
}

TEST(VuvizoduvRemove, ADirectoryOutsideTheHomeDirectory) {
    ScriptedSender card;
    card.expect(selectPath("3F00 3000 3001"), dfAnswer("30 01")).expect("00 E4 01 00", "90 00");
    TestApplet applet(&card);
    applet.fs()->select({0x3F00, 0x3000, 0x3001});
    applet.fs()->remove();
}

TEST(VuvizoduvRemove, ANamedDirectoryWhoseNameSpellsTheRequest) {
    ScriptedSender card;
    expectNamed(card, "00 01", "E00E");
    card.expect("00 E4 01 00", "69 85");
    TestApplet applet(&card);
    applet.fs()->select({0xE00E});
    EXPECT_EQ(raised([&] { applet.fs()->remove(); }), 0x6900);
}

TEST(VuvizoduvRemove, EveryNamedDirectoryUnderALogicalPrefix) {
    // The request ends on a directory without a name of its own, inside the named directory
    // of E00E / 0B00: every named directory whose logical path begins with it goes; E00E /
    // 0B00 itself, 5001 without a DF name and E00F stay.
    ScriptedSender card;
    card.expect(SELECT_HOME, HOME_DF)
        .expect(selectName("E00E 0B00 0A17"), "6A 82")
        .expect(selectName("E00E 0B00"), dfAnswer("00 01", dfName("E00E 0B00")))
        .expect(selectPath("3F00 3000 3002 5000 0001 0A17"), dfAnswer("0A 17"));
    TestApplet applet(&card);
    applet.fs()->select({0xE00E, 0x0B00, 0x0A17});

    card.expect(SELECT_HOME, HOME_DF)
        .expect(LIST_DIRECTORIES, dirItem("00 01", "E00E 0B00") + " " + dirItem("00 02", "E00F") + " " +
                                      tlv("D2", "50 01") + " " + dirItem("00 03", "E00E 0B00 0A17 0001") +
                                      " 90 00")
        .expect(selectPath("3F00 3000 3002 5000 0001"), dfAnswer("00 01", dfName("E00E 0B00")))
        .expect(selectPath("3F00 3000 3002 5000 0002"), dfAnswer("00 02", dfName("E00F")))
        .expect(selectPath("3F00 3000 3002 5000 5001"), dfAnswer("50 01"))
        .expect(selectPath("3F00 3000 3002 5000 0003"),
                dfAnswer("00 03", dfName("E00E 0B00 0A17 0001")))
        .expect("00 E4 01 00", "90 00");
    applet.fs()->remove();
    // What was selected is gone: nothing acts on the card until the next select.
    EXPECT_EQ(raised([&] { applet.fs()->remove(); }), 0x6900);
}

TEST(VuvizoduvRemove, AFailedSelectLeavesNothingToRemove) {
    // A request that names no directory: the remove after it would act on a selection the
    // card never made.
    ScriptedSender card;
    card.expect(SELECT_HOME, HOME_DF).expect(selectName("E00E"), "6A 82");
    TestApplet applet(&card);
    EXPECT_EQ(raised([&] { applet.fs()->select({0xE00E}); }), 0x6A82);
    EXPECT_EQ(raised([&] { applet.fs()->remove(); }), 0x6900);
}

TEST(VuvizoduvRemove, AFailedSelectOfAPathSelectedBeforeRemovesNoOtherDirectory) {
    // E00E / 0B00 was selected, then deleted; selecting it again fails and leaves the card
    // in E00E's named directory. The remove that follows walks the prefix; it must not
    // delete E00E, where the card stands.
    ScriptedSender card;
    expectNamed(card, "00 02", "E00E 0B00")
        .expect("00 E4 01 00", "90 00")
        .expect(SELECT_HOME, HOME_DF)
        .expect(selectName("E00E 0B00"), "6A 82")
        .expect(selectName("E00E"), dfAnswer("00 01", dfName("E00E")))
        .expect(selectPath("3F00 3000 3002 5000 0001 0B00"), "6A 82");
    TestApplet applet(&card);
    applet.fs()->select(CONTAINERS_PATH);
    applet.fs()->remove();
    EXPECT_EQ(raised([&] { applet.fs()->select(CONTAINERS_PATH); }), 0x6A82);
    // Nothing is selected: nothing is sent.
    EXPECT_EQ(raised([&] { applet.fs()->remove(); }), 0x6900);
}

TEST(VuvizoduvRemove, TheHomeDirectoryTakesEveryNamedDirectoryButStays) {
    ScriptedSender card;
    card.expect(SELECT_HOME, HOME_DF)
        .expect(SELECT_HOME, HOME_DF)
        .expect(LIST_DIRECTORIES, dirItem("00 01", "E00E") + " " + dirItem("00 02", "") + " 90 00")
        .expect(selectPath("3F00 3000 3002 5000 0001"), dfAnswer("00 01", dfName("E00E")))
        .expect("00 E4 01 00", "90 00")
        .expect(selectPath("3F00 3000 3002 5000 0002"), dfAnswer("00 02", dfName("")))
        .expect("00 E4 01 00", "90 00");
    TestApplet applet(&card);
    applet.fs()->select({});
    applet.fs()->remove();
}

TEST(VuvizoduvRemove, DeletionsMadeBeforeARefusalStay) {
    ScriptedSender card;
    card.expect(SELECT_HOME, HOME_DF)
        .expect(SELECT_HOME, HOME_DF)
        .expect(LIST_DIRECTORIES, dirItem("00 01", "E00E") + " " + dirItem("00 02", "E00F") + " 90 00")
        .expect(selectPath("3F00 3000 3002 5000 0001"), dfAnswer("00 01", dfName("E00E")))
        .expect("00 E4 01 00", "90 00")
        .expect(selectPath("3F00 3000 3002 5000 0002"), dfAnswer("00 02", dfName("E00F")))
        .expect("00 E4 01 00", "69 82");
    TestApplet applet(&card);
    applet.fs()->select({});
    EXPECT_EQ(raised([&] { applet.fs()->remove(); }), 0x6900);
}

TEST(VuvizoduvList, NamedListingGivesLogicalChildrenOnly) {
    // E00E / 0B00 / 0001 and E00E / 0B00 / 0001 / 0002 exist: only 0001 is a child.
    ScriptedSender card;
    expectNamed(card, "00 05", "E00E 0B00")
        .expect(SELECT_HOME, HOME_DF)
        .expect(LIST_DIRECTORIES, dirItem("00 01", "E00E 0B00 0001 0002") + " " +
                                      dirItem("00 02", "E00E 0B00 0001") + " " +
                                      dirItem("00 03", "E00F 0B00 0003") + " " + dirItem("00 05", "E00E 0B00") +
                                      " " + dirItem("00 06", "E00E 0B00 0A17") + " 90 00");
    TestApplet applet(&card);
    applet.fs()->select({0xE00E, 0x0B00});
    EXPECT_EQ(applet.fs()->list(2), (std::vector<u16>{0x0001, 0x0A17}));
}

TEST(VuvizoduvList, ItemsWithoutAWholeDfNameAreSkippedAndShortOnesEndTheWalk) {
    struct Case {
        const char* what;
        std::string items;
        std::vector<u16> expected;
    };
    const std::string a = dirItem("00 01", "E00E 0001");
    const std::string b = dirItem("00 02", "E00E 0002");
    const Case cases[] = {
        {"bare FID", a + " " + tlv("D2", "00 07") + " " + b, {1, 2}},
        {"seventeen bytes", a + " " + tlv("D2", "00 07 0E E0 03 00 00 00 00 00 00 00 00 00 00 00 00") + " " + b,
         {1, 2}},
        {"longer item", tlv("D2", "00 01 " + dfName("E00E 0001") + " 99 99") + " " + b, {1, 2}},
        {"one byte ends", a + " " + tlv("D2", "00") + " " + b, {1}},
        {"empty ends", a + " " + tlv("D2", "") + " " + b, {1}},
        {"other tags pass", a + " " + tlv("D3", "00 03 " + dfName("E00E 0003")) + " " + b, {1, 2}},
        {"item past the end", a + " D2 20 00 02", {1}},
        {"no items", "", {}},
        {"garbage", "FF", {}},
    };
    for (const Case& c : cases) {
        ScriptedSender card;
        expectNamed(card, "00 01", "E00E");
        card.expect(SELECT_HOME, HOME_DF).expect(LIST_DIRECTORIES, c.items + " 90 00");
        TestApplet applet(&card);
        applet.fs()->select({0xE00E});
        EXPECT_EQ(applet.fs()->list(2), c.expected) << c.what;
    }
}

TEST(VuvizoduvList, PlainListingsGiveTheFidsOfEachKind) {
    struct Case {
        u8 kind;
        const char* command;
        std::string items;
        std::vector<u16> expected;
    };
    const Case cases[] = {
        {1, "80 30 01 00 00", tlv("D2", "C0 00") + " " + tlv("D2", "C0 01 55"), {0xC000, 0xC001}},
        {2, "80 30 38 00 00", tlv("D2", "30 01") + " " + tlv("D2", "30 02") + " " + tlv("D2", "30"),
         {0x3001, 0x3002}},
        {4, "80 30 08 00 00", tlv("D2", "02 05"), {0x0205}},
    };
    for (const Case& c : cases) {
        ScriptedSender card;
        card.expect(selectPath("3F00 3000"), dfAnswer("30 00")).expect(c.command, c.items + " 90 00");
        TestApplet applet(&card);
        applet.fs()->select({0x3F00, 0x3000});
        if (c.kind == 4)
            EXPECT_EQ(applet.vfs().listSimple(c.kind), c.expected);
        else
            EXPECT_EQ(applet.fs()->list(c.kind), c.expected);
    }
}

TEST(VuvizoduvList, RefusalsBeforeAnythingIsSent) {
    ScriptedSender card;
    card.expect(selectPath("3F00 3000 C000"), efAnswer("C0 00", "00 80"))
        .expect(selectPath("3F00 3000"), dfAnswer("30 00"));
    TestApplet applet(&card);
    applet.fs()->select({0x3F00, 0x3000, 0xC000});
    EXPECT_EQ(raised([&] { applet.fs()->list(1); }), 0x6283);
    EXPECT_EQ(raised([&] { applet.vfs().listSimple(4); }), 0x6283);
    applet.fs()->select({0x3F00, 0x3000});
    EXPECT_EQ(raised([&] { applet.fs()->list(3); }), 0xFACE);
    EXPECT_EQ(raised([&] { applet.fs()->list(4); }), 0xFACE);
    EXPECT_EQ(raised([&] { applet.vfs().listSimple(3); }), 0xFACE);
}

TEST(VuvizoduvList, ARefusedListingPassesTheCardsCode) {
    ScriptedSender card;
    expectNamed(card, "00 01", "E00E");
    card.expect(SELECT_HOME, HOME_DF).expect(LIST_DIRECTORIES, "69 82");
    TestApplet applet(&card);
    applet.fs()->select({0xE00E});
    EXPECT_EQ(raised([&] { applet.fs()->list(2); }), 0x6900);
}

TEST(VuvizoduvList, LongAnswersAreGatheredThroughGetResponse) {
    std::string first, rest;
    for (int i = 1; i <= 13; ++i) {
        char fid[8];
        std::snprintf(fid, sizeof fid, "00 %02X", i);
        (i <= 12 ? first : rest) += dirItem(fid, std::string("E00E ") + (fid + 0)) + " ";
    }
    // The card cuts the items anywhere; chaining puts them together again.
    const bytes all = hex(first + rest);
    ScriptedSender card;
    expectNamed(card, "00 01", "E00E");
    card.expect(SELECT_HOME, HOME_DF)
        .expect(hex(LIST_DIRECTORIES), testing_support::join({bytes(all.begin(), all.begin() + 250), hex("61 00")}))
        .expect(hex("00 C0 00 00 00"), testing_support::join({bytes(all.begin() + 250, all.end()), hex("90 00")}));
    TestApplet applet(&card);
    applet.fs()->select({0xE00E});
    std::vector<u16> expected;
    for (u16 i = 1; i <= 13; ++i) expected.push_back(i);
    EXPECT_EQ(applet.fs()->list(2), expected);
}

// A card whose directories answer SELECT and which announces more data for ever after any
// other command.
class EndlessCard : public ISender {
public:
    void send(const bytes& command, bytes& answer) override {
        ++sent;
        if (command.size() > 1 && command[1] == 0xA4) {
            answer = hex(dfAnswer("3F 00"));
            return;
        }
        answer = bytes(256, 0xD2);
        answer.push_back(0x61);
        answer.push_back(0x00);
    }
    bytes atr() override { return {}; }
    std::size_t sent = 0;
};

TEST(VuvizoduvList, AnswersBeyondTheChainsBoundAreRefused) {
    EndlessCard card;
    TestApplet applet(&card);
    applet.fs()->select({0x3F00});
    EXPECT_EQ(raised([&] { applet.fs()->list(1); }), 0x6281);
    // 64 KiB in pieces of 256 bytes: the SELECT, the LIST and 255 GET RESPONSEs, then the
    // next piece would pass the bound.
    EXPECT_EQ(card.sent, 1u + 1u + 256u);
}

}  // namespace
