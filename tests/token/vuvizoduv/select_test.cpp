// Selection on the Vuvizoduv card, byte for byte: paths from 3F00 as the card has them, the
// home directory made on first use, named directories found by their DF names, the FCP read
// into the facet's record and the security attributes aligned to the login type.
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

// Packs type, size, read access and write access in that order, so one EXPECT_EQ checks the whole
// record and a failure prints all four values.
std::vector<int> fields(const CFileInfo& info) {
    return {info.type, info.size, info.readAccess, info.writeAccess};
}


TEST(VuvizoduvSelect, ContainerFileThroughTheNamedDirectoryOfItsParent) {
    ScriptedSender card;
    // The DF name sent by name carries each identifier low byte first, zero-padded to 16 bytes
    // (E00E becomes 0E E0). The full four-identifier name fails, so the first three are tried;
    // their directory answers with FID 0007, and F001 is then selected by path below it (Lc 0C:
    // six identifiers of two bytes).
    card.expect(SELECT_HOME, HOME_DF)
        .expect("80 A4 04 0C 10 0E E0 00 0B 17 0A 01 F0 00 00 00 00 00 00 00 00 00", "6A 82")
        .expect("80 A4 04 0C 10 0E E0 00 0B 17 0A 00 00 00 00 00 00 00 00 00 00 00",
                dfAnswer("00 07", dfName("E00E 0B00 0A17")))
        .expect("80 A4 08 0C 0C 3F 00 30 00 30 02 50 00 00 07 F0 01 00",
                efAnswer("F0 01", "01 2C", "00 20 00 21 00 21 00 21"));
    TestApplet applet(&card);
    applet.fs()->select({0xE00E, 0x0B00, 0x0A17, 0xF001});
    // Size 01 2C is 300; for a file the read access is the second attribute byte (20) and the
    // write access the fourth (21).
    EXPECT_EQ(fields(applet.fs()->info()), (std::vector<int>{1, 300, 0x20, 0x21}));

    // The file is current: it is deleted as a file.
    card.expect("00 E4 00 00", "90 00");
    applet.fs()->remove();
}

TEST(VuvizoduvSelect, ANamedDirectoryItselfIsFoundAtTheFirstAttempt) {
    ScriptedSender card;
    // A name hit is followed by a select of the same directory by its full path. The record is
    // filled from that second answer, which carries the 21 attributes.
    card.expect(SELECT_HOME, HOME_DF)
        .expect(selectName("E00E 0B00 0A17"), dfAnswer("00 07", dfName("E00E 0B00 0A17")))
        .expect(selectPath("3F00 3000 3002 5000 0007"),
                dfAnswer("00 07", dfName("E00E 0B00 0A17"), "00 21 00 21 00 21 00 21 00 21 00 21"));
    TestApplet applet(&card);
    applet.fs()->select({0xE00E, 0x0B00, 0x0A17});
    // For a directory the size and read access stay 0, and the write access comes from the second
    // attribute byte.
    EXPECT_EQ(fields(applet.fs()->info()), (std::vector<int>{2, 0, 0, 0x21}));

    // Its DF name spells the request: it is removed by itself.
    card.expect("00 E4 01 00", "90 00");
    applet.fs()->remove();
}

TEST(VuvizoduvSelect, RelativeAndAbsoluteFormsSendTheSameCommands) {
    const std::vector<std::pair<path, path>> pairs = {
        {{}, {0x3F00, 0x3000, 0x3002, 0x5000}},
        {{0xE00E}, {0x3F00, 0x3000, 0x3002, 0x5000, 0xE00E}},
    };
    for (const auto& pair : pairs) {
        std::vector<bytes> sent[2];
        int i = 0;
        for (const path& p : {pair.first, pair.second}) {
            ScriptedSender card;
            card.expect(SELECT_HOME, HOME_DF);
            // Picks the forms that reach below the home directory: any non-empty relative path, or
            // an absolute one longer than the four identifiers of the home path. Only those go on
            // to a lookup by name.
            if (p.size() > 4 || (!p.empty() && p[0] != 0x3F00))
                card.expect(selectName("E00E"), dfAnswer("00 01", dfName("E00E")))
                    .expect(selectPath("3F00 3000 3002 5000 0001"), dfAnswer("00 01", dfName("E00E")));
            TestApplet applet(&card);
            applet.fs()->select(p);
            // The commands of each form are recorded in their own script, so the comparison below
            // sees the exact bytes sent, in order.
            sent[i++] = card.script()->sent;
        }
        EXPECT_EQ(sent[0], sent[1]);
    }
}

TEST(VuvizoduvSelect, TheHomeDirectoryIsMadeWhenItCannotBeSelected) {
    ScriptedSender card;
    // The home select fails with 6A 82, so its parent 3F00 3000 3002 is selected. A CREATE for FID
    // 5000 follows: the 62 template has length 0x19 (25 bytes: 8A, 83, 80 and an 86 of six 00 20
    // pairs), and the Lc of 0x1C adds the three-byte header. The home directory is then selected
    // again.
    card.expect(SELECT_HOME, "6A 82")
        .expect(selectPath("3F00 3000 3002"), dfAnswer("30 02"))
        .expect("00 E0 38 00 1C 62 81 19 8A 01 04 83 02 50 00 80 02 00 00 "
                "86 0C 00 20 00 20 00 20 00 20 00 20 00 20",
                "90 00")
        .expect(SELECT_HOME, HOME_DF);
    TestApplet applet(&card);
    applet.fs()->select({});
    // The record comes from the second home select, not from the CREATE.
    EXPECT_EQ(fields(applet.fs()->info()), (std::vector<int>{2, 0, 0, 0x20}));
}

TEST(VuvizoduvSelect, TheUserPinIsAskedBeforeTheParentOfTheHomeDirectoryIsSelected) {
    // A PIN facet that talks to the card on its first call, here selecting the MF: the
    // directory record is made before the parent is selected, so the CREATE lands there.
    ScriptedSender card;
    // The MF select, made by the PIN facet, has to fall between the failed home select and the
    // parent select. The expected CREATE differs from the plain case only in carrying 23 instead
    // of 20 in each access pair.
    card.expect(SELECT_HOME, "6A 82")
        .expect("80 A4 08 0C 02 3F 00 00", dfAnswer("3F 00", "", "00 23 00 10"))
        .expect(selectPath("3F00 3000 3002"), dfAnswer("30 02"))
        .expect("00 E0 38 00 1C 62 81 19 8A 01 04 83 02 50 00 80 02 00 00 "
                "86 0C 00 23 00 23 00 23 00 23 00 23 00 23",
                "90 00")
        .expect(SELECT_HOME, HOME_DF);
    auto applet = TestApplet::readingPinFrom(&card, {0x3F00});
    applet->fs()->select({0x3F00, 0x3000, 0x3002, 0x5000});
}

TEST(VuvizoduvSelect, FailuresWhileMakingTheHomeDirectoryPassUnchanged) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> steps;
        int code;
    };
    const std::string create =
        "00 E0 38 00 1C 62 81 19 8A 01 04 83 02 50 00 80 02 00 00 86 0C 00 20 00 20 00 20 00 20 "
        "00 20 00 20";
    // The card's codes are raised by class: 6A 80 becomes 0x6400 and 69 82 becomes 0x6900, while
    // 6A 82 is kept whole.
    const Case cases[] = {
        {"parent missing", {{SELECT_HOME, "6A 82"}, {selectPath("3F00 3000 3002"), "6A 82"}}, 0x6A82},
        {"card full", {{SELECT_HOME, "6A 82"}, {selectPath("3F00 3000 3002"), dfAnswer("30 02")},
                       {create, "6A 80"}}, 0x6400},
        {"refused", {{SELECT_HOME, "6A 82"}, {selectPath("3F00 3000 3002"), dfAnswer("30 02")},
                     {create, "69 82"}}, 0x6900},
        // The directory made cannot be selected, nor found again to be taken back.
        {"still missing", {{SELECT_HOME, "6A 82"}, {selectPath("3F00 3000 3002"), dfAnswer("30 02")},
                           {create, "90 00"}, {SELECT_HOME, "6A 82"}, {SELECT_HOME, "6A 82"}},
         0x6A82},
        // Found on the second try: deleted, and the first failure raised.
        {"taken back", {{SELECT_HOME, "6A 82"}, {selectPath("3F00 3000 3002"), dfAnswer("30 02")},
                        {create, "90 00"}, {SELECT_HOME, "6A 82"}, {SELECT_HOME, HOME_DF},
                        {"00 E4 01 00", "90 00"}},
         0x6A82},
    };
    for (const Case& c : cases) {
        ScriptedSender card;
        for (const auto& step : c.steps) card.expect(step.first, step.second);
        TestApplet applet(&card);
        // Each case selects the home directory by the empty path, which is what starts the
        // make-on-first-use steps.
        EXPECT_EQ(raised([&] { applet.fs()->select({}); }), c.code) << c.what;
    }
}

TEST(VuvizoduvSelect, BelowAMissingHomeDirectoryNothingIsMade) {
    ScriptedSender card;
    // The script holds only the failed home select. A request below the home directory raises
    // 0x6A82 without creating it, unlike the empty path in
    // TheHomeDirectoryIsMadeWhenItCannotBeSelected.
    card.expect(SELECT_HOME, "6A 82");
    TestApplet applet(&card);
    EXPECT_EQ(raised([&] { applet.fs()->select({0xE00E, 0x0B00}); }), 0x6A82);
}

TEST(VuvizoduvSelect, PathsOutsideTheHomeDirectoryGoToTheCardAsTheyAre) {
    struct Case {
        path p;
        std::string command;
        std::string answer;
        int code;
    };
    // The path data includes 3F00 itself, with P1 08 and a trailing Le of 00. The card's refusal
    // 69 82 is raised as 0x6900.
    const Case cases[] = {
        {{0x3F00}, "80 A4 08 0C 02 3F 00 00", dfAnswer("3F 00"), NO_ERROR},
        {{0x3F00, 0x3000, 0xC000}, "80 A4 08 0C 06 3F 00 30 00 C0 00 00", efAnswer("C0 00", "00 80"),
         NO_ERROR},
        // Shorter than the home path, and a path that only shares its beginning.
        {{0x3F00, 0x3000, 0x3002}, selectPath("3F00 3000 3002"), "6A 82", 0x6A82},
        {{0x3F00, 0x3000, 0x3002, 0x5001, 0xE00E}, selectPath("3F00 3000 3002 5001 E00E"), "69 82",
         0x6900},
    };
    for (const Case& c : cases) {
        ScriptedSender card;
        card.expect(c.command, c.answer);
        TestApplet applet(&card);
        EXPECT_EQ(raised([&] { applet.fs()->select(c.p); }), c.code) << c.command;
    }
}

TEST(VuvizoduvSelect, ANameThatNamesNoDirectoryIsNotFoundAfterOneSelectByName) {
    ScriptedSender card;
    // A single identifier has no shorter prefix whose directory could hold it, so one failed
    // select by name ends the search.
    card.expect(SELECT_HOME, HOME_DF).expect(selectName("E00E"), "6A 82");
    TestApplet applet(&card);
    EXPECT_EQ(raised([&] { applet.fs()->select({0xE00E}); }), 0x6A82);
}

TEST(VuvizoduvSelect, NineIdentifiersFindTheNinthInsideTheDirectoryOfTheFirstEight) {
    // The first attempt cannot spell nine identifiers and sends nothing; eight fill the
    // DF name without padding.
    ScriptedSender card;
    card.expect(SELECT_HOME, HOME_DF)
        .expect("80 A4 04 0C 10 01 00 02 00 03 00 04 00 05 00 06 00 07 00 08 00 00",
                dfAnswer("00 2A", "01 00 02 00 03 00 04 00 05 00 06 00 07 00 08 00"))
        .expect(selectPath("3F00 3000 3002 5000 002A 0009"), efAnswer("00 09", "00 10"));
    TestApplet applet(&card);
    applet.fs()->select({1, 2, 3, 4, 5, 6, 7, 8, 9});
    // Type 1 is a file; the ninth identifier was looked up inside 002A by path.
    EXPECT_EQ(applet.fs()->info().type, 1);
}

TEST(VuvizoduvSelect, ObjectsInsideANamedDirectoryThatAreMissingAreNotFound) {
    struct Case {
        const char* what;
        std::string nameAnswer;
        std::string objectAnswer;
    };
    const Case cases[] = {
        {"no such object", dfAnswer("00 03", dfName("E00E")), "6A 82"},
    };
    for (const Case& c : cases) {
        ScriptedSender card;
        // The two-identifier name fails, and E00E answers with FID 0003. F001 is then sought by
        // path inside it, and the card's 6A 82 is raised unchanged.
        card.expect(SELECT_HOME, HOME_DF)
            .expect(selectName("E00E F001"), "6A 82")
            .expect(selectName("E00E"), c.nameAnswer);
        // A case with no object answer stops before the path select, so no command is scripted for
        // it.
        if (!c.objectAnswer.empty())
            card.expect(selectPath("3F00 3000 3002 5000 0003 F001"), c.objectAnswer);
        TestApplet applet(&card);
        EXPECT_EQ(raised([&] { applet.fs()->select({0xE00E, 0xF001}); }), 0x6A82) << c.what;
    }
}

// A directory found by name whose answer carries no FID cannot be entered, and it is no
// missing one either: a caller that took it for missing would make it a second time.
TEST(VuvizoduvSelect, ANamedDirectoryWhoseAnswerHasNoFidIsAMalformedAnswer) {
    ScriptedSender card;
    card.expect(SELECT_HOME, HOME_DF)
        .expect(selectName("E00E F001"), "6A 82")
        .expect(selectName("E00E"), tlv("62", tlv("87", "38")) + " 90 00");
    TestApplet applet(&card);
    // Raised as 0x6281 rather than the 0x6A82 of a missing directory, which keeps the two cases
    // apart.
    EXPECT_EQ(raised([&] { applet.fs()->select({0xE00E, 0xF001}); }), 0x6281);
}

TEST(VuvizoduvSelect, TheFcpFillsTheRecordTagByTag) {
    struct Case {
        const char* what;
        std::string first;
        std::string second;
        std::vector<int> expected;
    };
    // Each case selects 3F00 0001 and sometimes 3F00 0002, and the second answer is laid over the
    // first record. Tag 87 08 makes type 4 and keeps the earlier access bytes. A kind other than
    // those shown leaves the type as it was. A four-byte size keeps its low 16 bits (00 01 01 2C
    // gives 300). For a directory the size stays 0, even with tag 80 01 00. Attributes too short
    // to hold a byte leave that field unchanged (00 07 00 gives read 7 and keeps write 2).
    const Case cases[] = {
        {"file", efAnswer("F0 01", "01 2C", "00 01 00 02 00 03 00 04"), "", {1, 300, 1, 2}},
        {"directory", dfAnswer("E0 0E", "", "00 05 00 06"), "", {2, 0, 0, 5}},
        {"key file keeps its access bytes",
         efAnswer("F0 01", "00 10", "00 01 00 02"),
         tlv("62", tlv("87", "08") + " " + tlv("80", "00 20") + " " + tlv("86", "00 07 00 08")) +
             " 90 00",
         {4, 32, 1, 2}},
        {"no kind after a directory", dfAnswer("E0 0E", "", "00 05"),
         tlv("62", tlv("80", "01 00") + " " + tlv("86", "00 09")) + " 90 00", {2, 0, 0, 9}},
        {"unknown kind keeps the kind", efAnswer("F0 01", "00 10"),
         tlv("62", tlv("87", "02") + " " + tlv("80", "00 20")) + " 90 00", {1, 32, 0, 0x20}},
        {"size of four bytes keeps its low half", efAnswer("F0 01", "00 01 01 2C"), "",
         {1, 300, 0, 0x20}},
        {"short attributes keep the access bytes they cannot give",
         efAnswer("F0 01", "00 10", "00 01 00 02"), efAnswer("F0 02", "00 20", "00 07 00"),
         {1, 32, 7, 2}},
        {"a single attribute byte", dfAnswer("E0 0E", "", "00 05"), dfAnswer("E0 0F", "", "00"),
         {2, 0, 0, 5}},
    };
    for (const Case& c : cases) {
        ScriptedSender card;
        card.expect(selectPath("3F00 0001"), c.first);
        if (!c.second.empty()) card.expect(selectPath("3F00 0002"), c.second);
        TestApplet applet(&card);
        applet.vfs().selectSimple({0x3F00, 0x0001});
        if (!c.second.empty()) applet.vfs().selectSimple({0x3F00, 0x0002});
        EXPECT_EQ(fields(applet.fs()->info()), c.expected) << c.what;
    }
}

// A success without a template that can be read tells nothing of the object the card
// selected. The record of the object selected before would stand for it (a file taken for the
// directory it lies in, and a remove then deleting nothing and succeeding): the select fails.
TEST(VuvizoduvSelect, ASuccessWithoutATemplateIsRefused) {
    const struct {
        const char* what;
        const char* answer;
    } cases[] = {
        {"status word alone", "90 00"},
        {"no template", "6F 00 90 00"},
        {"template running past the answer", "62 10 87 01 38 90 00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedSender card;
        // The first select leaves a directory record in place, so a second answer that was wrongly
        // accepted would show up as that stale record.
        card.expect(selectPath("3F00 0001"), dfAnswer("E0 0E", "", "00 05"))
            .expect(selectPath("3F00 0002"), c.answer);
        TestApplet applet(&card);
        applet.vfs().selectSimple({0x3F00, 0x0001});
        // Covers three failures: a bare status word, a template with a tag other than 62, and a 62
        // whose length of 0x10 runs past its three bytes.
        EXPECT_EQ(raised([&] { applet.vfs().selectSimple({0x3F00, 0x0002}); }), 0x6281);
    }
}

TEST(VuvizoduvSelect, ARefusedSelectLeavesTheRecord) {
    ScriptedSender card;
    card.expect(selectPath("3F00 0001"), efAnswer("00 01", "00 10", "00 01 00 02"))
        .expect(selectPath("3F00 0002"), "6A 82");
    TestApplet applet(&card);
    applet.vfs().selectSimple({0x3F00, 0x0001});
    EXPECT_EQ(raised([&] { applet.vfs().selectSimple({0x3F00, 0x0002}); }), 0x6A82);
    // The record still describes 3F00 0001 after the refused select.
    EXPECT_EQ(fields(applet.fs()->info()), (std::vector<int>{1, 16, 1, 2}));
}

TEST(VuvizoduvSelect, NothingIsDescribedBeforeTheFirstSelect) {
    ScriptedSender card;
    TestApplet applet(&card);
    // With no select made, the record and a select by FID relative to it both raise 0x6900, and
    // the script expects no command.
    EXPECT_EQ(raised([&] { applet.fs()->info(); }), 0x6900);
    EXPECT_EQ(raised([&] { applet.fs()->selectByFID(0xF001); }), 0x6900);
}

TEST(VuvizoduvSelect, SecurityAttributesFollowTheLoginType) {
    struct Case {
        const char* what;
        u8 loginType;
        std::string attributes;
        std::string update;  // empty: none sent
    };
    // With login type 0x23, the pairs 00 20 and 00 24 become 00 23, and the whole 86 template is
    // sent in an 80 E8 command. Its Lc of 0A is 62 08 plus 86 06 plus six bytes. With login type
    // 0, or when no pair changes (0x20 here), no command is sent. With 0x24, only 00 20 changes
    // and 00 21 is kept.
    const Case cases[] = {
        {"no login type", 0, "00 20 00 23 00 24", ""},
        {"other login types", 0x23, "00 20 00 23 00 24", "80 E8 00 00 0A 62 08 86 06 00 23 00 23 00 23"},
        {"twelve bytes", 0x25, "00 20 00 20 00 20 00 20 00 20 00 20",
         "80 E8 00 00 10 62 0E 86 0C 00 25 00 25 00 25 00 25 00 25 00 25"},
        {"nothing to align", 0x20, "00 20 00 21 00 FF 20 00", ""},
        {"odd length", 0x24, "00 20 00 21 00", "80 E8 00 00 09 62 07 86 05 00 24 00 21 00"},
    };
    for (const Case& c : cases) {
        ScriptedSender card;
        card.expect(selectPath("3F00 0001"), efAnswer("00 01", "00 10", c.attributes));
        // The update is expected only when the case names one; an unexpected one would not match
        // the script.
        if (!c.update.empty()) card.expect(c.update, "90 00");
        TestApplet applet(&card);
        applet.vfs().setLoginType(c.loginType);
        applet.vfs().selectSimple({0x3F00, 0x0001});
        // The record keeps what the card gave.
        EXPECT_EQ(applet.fs()->info().readAccess, 0x20) << c.what;
    }
}

TEST(VuvizoduvSelect, ARefusedAttributeUpdateLeavesTheSelectStanding) {
    ScriptedSender card;
    card.expect(selectPath("3F00 0001"), efAnswer("00 01", "00 10", "00 20 00 23"))
        .expect("80 E8 00 00 08 62 06 86 04 00 24 00 24", "69 82");
    TestApplet applet(&card);
    applet.vfs().setLoginType(0x24);
    applet.vfs().selectSimple({0x3F00, 0x0001});
    // The record keeps the unaligned 20 and 23 that the select answer gave.
    EXPECT_EQ(fields(applet.fs()->info()), (std::vector<int>{1, 16, 0x20, 0x23}));
}

TEST(VuvizoduvSelect, KeyFilesAreAlignedButKeepTheirAccessBytes) {
    ScriptedSender card;
    card.expect(selectPath("3F00 0001"), efAnswer("00 01", "00 10", "00 01 00 02"))
        .expect(selectPath("3F00 0002"),
                tlv("62", tlv("87", "08") + " " + tlv("80", "00 20") + " " + tlv("86", "00 20 00 20")) +
                    " 90 00")
        .expect("80 E8 00 00 08 62 06 86 04 00 23 00 23", "90 00");
    TestApplet applet(&card);
    applet.vfs().setLoginType(0x23);
    applet.vfs().selectSimple({0x3F00, 0x0001});
    applet.vfs().selectSimple({0x3F00, 0x0002});
    // Type 4 and size 32 come from the second answer, while the access bytes 1 and 2 still come
    // from the first file.
    EXPECT_EQ(fields(applet.fs()->info()), (std::vector<int>{4, 32, 1, 2}));
}

TEST(VuvizoduvSelect, SelectNameGivesTheFidOfTag83) {
    struct Case {
        std::string answer;
        int fid;  // or the code raised
        int code;
    };
    // The FID is taken only from a tag 83 of exactly two bytes inside a whole 62 template. A
    // three-byte 83, a one-byte 83, an 83 outside any 62, a missing 83 and a 62 whose length of 5
    // overruns the four bytes after it are each raised as 0x6281. The card's 6A 82 passes through.
    const Case cases[] = {
        {dfAnswer("00 2A", dfName("E00E")), 0x2A, NO_ERROR},
        {tlv("62", tlv("87", "38")) + " 90 00", 0, 0x6281},
        {tlv("62", tlv("83", "00 2A 01")) + " 90 00", 0, 0x6281},
        {tlv("62", tlv("83", "2A")) + " 90 00", 0, 0x6281},
        {tlv("83", "00 2A") + " 90 00", 0, 0x6281},
        {"62 05 83 04 00 2A 90 00", 0, 0x6281},
        {"6A 82", 0, 0x6A82},
    };
    for (const Case& c : cases) {
        ScriptedSender card;
        card.expect(selectName("E00E"), c.answer);
        TestApplet applet(&card);
        u16 fid = 0;
        EXPECT_EQ(raised([&] { fid = applet.vfs().selectName({0xE00E}); }), c.code) << c.answer;
        // When the call raises, fid keeps its starting 0.
        EXPECT_EQ(fid, c.fid) << c.answer;
    }
}

TEST(VuvizoduvSelect, NamesOfMoreThanEightIdentifiersAreNotSent) {
    ScriptedSender card;
    TestApplet applet(&card);
    const path nine = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(raised([&] { applet.vfs().selectName(nine); }), 0x6A82);
    EXPECT_EQ(raised([&] { applet.fs()->selectByName(nine); }), 0x6A82);
    // Both entry points refuse the nine-identifier name before sending anything, including the
    // home select.
    EXPECT_TRUE(card.script()->sent.empty());
}

TEST(VuvizoduvSelect, SelectByNameRecordsThePathsButKeepsTheHomeRecord) {
    ScriptedSender card;
    card.expect(SELECT_HOME, dfAnswer("50 00", "", "00 33"))
        .expect(selectName("E00E 0B00"), dfAnswer("00 02", dfName("E00E 0B00"), "00 44"));
    TestApplet applet(&card);
    applet.fs()->selectByName({0xE00E, 0x0B00});
    // The record holds the home directory's 33, not the 44 from the answer to the select by name.
    EXPECT_EQ(fields(applet.fs()->info()), (std::vector<int>{2, 0, 0, 0x33}));

    // The request is the named directory itself: removing it deletes the card's current DF.
    card.expect("00 E4 01 00", "90 00");
    applet.fs()->remove();
}

TEST(VuvizoduvSelect, SelectByNameWithoutAnFidInTheAnswer) {
    ScriptedSender card;
    card.expect(SELECT_HOME, HOME_DF).expect(selectName("E00E"), tlv("62", tlv("87", "38")) + " 90 00");
    TestApplet applet(&card);
    // The same missing tag 83 as in ANamedDirectoryWhoseAnswerHasNoFidIsAMalformedAnswer, reached
    // here through selectByName.
    EXPECT_EQ(raised([&] { applet.fs()->selectByName({0xE00E}); }), 0x6281);
}

TEST(VuvizoduvSelect, SelectByFidReadsAKeyFileAsAFile) {
    ScriptedSender card;
    card.expect(SELECT_HOME, HOME_DF);
    // Select by FID uses P1 00 with the two FID bytes, relative to the directory selected before.
    card.expect("80 A4 00 0C 02 F0 01 00",
                tlv("62", tlv("87", "08") + " " + tlv("80", "00 40") + " " + tlv("86", "00 05 00 06")) +
                    " 90 00")
        .expect("80 A4 00 0C 02 E0 0E 00", dfAnswer("E0 0E", "", "00 07"));
    TestApplet applet(&card);
    applet.fs()->select({});
    applet.fs()->selectByFID(0xF001);
    // Here tag 87 08 gives type 1, where selectSimple gives 4. Size 0x40 is 64, and the access
    // bytes 5 and 6 come from this answer.
    EXPECT_EQ(fields(applet.fs()->info()), (std::vector<int>{1, 64, 5, 6}));
    applet.fs()->selectByFID(0xE00E);
    // The directory that follows replaces the whole record, including the access bytes.
    EXPECT_EQ(fields(applet.fs()->info()), (std::vector<int>{2, 0, 0, 7}));
}

}  // namespace
