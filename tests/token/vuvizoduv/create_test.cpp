// Creation on the Vuvizoduv card: the four CREATE FILE templates byte for byte, the names of
// private and public object files, named directories allocated in the home directory, and
// the worked container example from an empty token to the listing and removal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libapdu.helper.h"
#include "support/hex.h"
#include "support/raised.h"
#include "support/scripted_sender.h"
#include "vuvizoduv_fixture.h"

using namespace libapdu;
using namespace vuvtest;
using namespace testing_support;

namespace {

// A named directory of a logical path with W = write access, R = read access.
std::string createNamed(const std::string& nn, const std::string& logical, const std::string& r,
                        const std::string& w) {
    // Lc 2E (46) covers 62 81 2B and its 43 bytes: 8A 01 04, the FID 00nn under 83, size 0000
    // under 80, 16 name bytes under 84, and six access pairs under 86. Four pairs hold W, one
    // holds R, and a closing pair is 00 FF. The 84 10 length holds only when dfName yields 16
    // bytes.
    return "00 E0 38 00 2E 62 81 2B 8A 01 04 83 02 00 " + nn + " 80 02 00 00 84 10 " +
           dfName(logical) + " 86 0C 00 " + w + " 00 " + w + " 00 " + w + " 00 " + w + " 00 " + r +
           " 00 FF";
}

// Steps that find the card's plain directory 3F00 3000 3002 current.
void selectPrivate(ScriptedSender& card) {
    // One scripted step: a select by path, answered with a DF answer carrying FID 3002.
    card.expect(selectPath("3F00 3000 3002"), dfAnswer("30 02"));
}

// With R 0x11 and W 0x22, tag 86 08 reads 00 11 then 00 22 three times, and the size goes under 80
// 02 (300 as 01 2C). A tag 84 name is added only for the listed FIDs. A 4-byte name raises Lc from
// 18 to 1E and the inner length from 15 to 1B; a 5-byte name raises them to 1F and 1C.
TEST(VuvizoduvCreate, FileTemplatesWithAndWithoutObjectNames) {
    struct Case {
        const char* directory;
        u16 fid;
        u16 size;
        std::string command;
    };
    const Case cases[] = {
        {"3F00 3000 3002", 0x0205, 300,
         "00 E0 01 00 1E 62 81 1B 8A 01 04 83 02 02 05 80 02 01 2C 86 08 00 11 00 22 00 22 00 22 "
         "84 04 6B 78 73 35"},
        {"3F00 3000 3002", 0x0200, 16,
         "00 E0 01 00 1E 62 81 1B 8A 01 04 83 02 02 00 80 02 00 10 86 08 00 11 00 22 00 22 00 22 "
         "84 04 6B 78 73 30"},
        {"3F00 3000 3002", 0x021D, 16,
         "00 E0 01 00 1F 62 81 1C 8A 01 04 83 02 02 1D 80 02 00 10 86 08 00 11 00 22 00 22 00 22 "
         "84 05 6B 78 73 31 64"},
        {"3F00 3000 3002", 0x0221, 16,
         "00 E0 01 00 1E 62 81 1B 8A 01 04 83 02 02 21 80 02 00 10 86 08 00 11 00 22 00 22 00 22 "
         "84 04 6B 73 73 31"},
        {"3F00 3000 3001", 0x8400, 16,
         "00 E0 01 00 1F 62 81 1C 8A 01 04 83 02 84 00 80 02 00 10 86 08 00 11 00 22 00 22 00 22 "
         "84 05 6B 78 63 30 30"},
        {"3F00 3000 3001", 0x8425, 16,
         "00 E0 01 00 1F 62 81 1C 8A 01 04 83 02 84 25 80 02 00 10 86 08 00 11 00 22 00 22 00 22 "
         "84 05 6B 73 63 30 35"},
        {"3F00 3000 3001", 0x843D, 16,
         "00 E0 01 00 1F 62 81 1C 8A 01 04 83 02 84 3D 80 02 00 10 86 08 00 11 00 22 00 22 00 22 "
         "84 05 6B 73 63 31 64"},
        // Outside both ranges, the other directory, or another high byte: no name.
        {"3F00 3000 3001", 0x841E, 16,
         "00 E0 01 00 18 62 81 15 8A 01 04 83 02 84 1E 80 02 00 10 86 08 00 11 00 22 00 22 00 22"},
        {"3F00 3000 3002", 0x023E, 16,
         "00 E0 01 00 18 62 81 15 8A 01 04 83 02 02 3E 80 02 00 10 86 08 00 11 00 22 00 22 00 22"},
        {"3F00 3000 3002", 0x8400, 16,
         "00 E0 01 00 18 62 81 15 8A 01 04 83 02 84 00 80 02 00 10 86 08 00 11 00 22 00 22 00 22"},
        {"3F00 3000 3001", 0x0205, 16,
         "00 E0 01 00 18 62 81 15 8A 01 04 83 02 02 05 80 02 00 10 86 08 00 11 00 22 00 22 00 22"},
        {"3F00 3000", 0x0205, 0x7FFF,
         "00 E0 01 00 18 62 81 15 8A 01 04 83 02 02 05 80 02 7F FF 86 08 00 11 00 22 00 22 00 22"},
    };
    for (const Case& c : cases) {
        ScriptedSender card;
        // Every case answers its select with the DF answer for 3002, whatever the directory, then
        // expects exactly its own CREATE.
        card.expect(selectPath(c.directory), dfAnswer("30 02")).expect(c.command, "90 00");
        TestApplet applet(&card);
        // Turns the directory's hex into FIDs two bytes at a time, high byte first: 3F 00 30 00 30
        // 02 becomes {0x3F00, 0x3000, 0x3002}. The string must hold an even number of bytes.
        const path directory = [&] {
            path p;
            const bytes b = hex(c.directory);
            for (std::size_t i = 0; i < b.size(); i += 2) p.push_back(static_cast<u16>(b[i] << 8 | b[i + 1]));
            return p;
        }();
        applet.fs()->select(directory);
        applet.fs()->create(c.fid, CFileInfo(1, c.size, 0x11, 0x22));
    }
}

// A directory is sent with P1 38. A key file is sent with P1 08 under a 62 24 template that has no
// 81. All six of the directory's access pairs carry W 0x22, and R 0x11 does not appear.
TEST(VuvizoduvCreate, DirectoryAndKeyFileTemplates) {
    ScriptedSender card;
    selectPrivate(card);
    card.expect("00 E0 38 00 1C 62 81 19 8A 01 04 83 02 E0 0E 80 02 00 00 "
                "86 0C 00 22 00 22 00 22 00 22 00 22 00 22",
                "90 00")
        .expect("00 E0 08 00 26 62 24 8A 01 04 83 02 02 05 80 02 01 00 "
                "86 0E 00 00 00 FF 00 FF 00 31 00 31 00 00 00 31 85 05 05 0C 20 00 A3 71 00",
                "90 00");
    // The user PIN path {3F00, 0131} given here is where the 31 in the key file's access pairs
    // comes from; the default fixture gives 20 instead, as the next test shows.
    TestApplet applet(&card, {0x3F00, 0x0131});
    applet.fs()->select({0x3F00, 0x3000, 0x3002});
    // A directory's size is always 0000, whatever the record says.
    applet.fs()->create(0xE00E, CFileInfo(2, 0x1234, 0x11, 0x22));
    // A key file gets no name, and the user PIN reference in place of R and W.
    applet.fs()->create(0x0205, CFileInfo(4, 0x100, 0x11, 0x22));
}

TEST(VuvizoduvCreate, KeyFilesAreMadeAsTheyAreInsideNamedDirectories) {
    ScriptedSender card;
    // Inside named directory 0001 the key file keeps the plain key file template, with only its
    // size 0x40 written as 00 40.
    expectNamed(card, "00 01", "E00E")
        .expect("00 E0 08 00 26 62 24 8A 01 04 83 02 02 05 80 02 00 40 "
                "86 0E 00 00 00 FF 00 FF 00 20 00 20 00 00 00 20 85 05 05 0C 20 00 A3 71 00",
                "90 00");
    TestApplet applet(&card);
    applet.fs()->select({0xE00E});
    applet.fs()->create(0x0205, CFileInfo(4, 0x40, 0, 0));
}

// The PIN facet's first question selects the private directory on the card; the key file
// is still made where the caller selected, the selection sent again before the CREATE.
TEST(VuvizoduvCreate, AKeyFileGoesWhereTheCallerSelected) {
    // The select of 3F00 3000 3001 as sent: class 80, P1 08 for a path from the MF, P2 0C for no
    // answer data, then the six path bytes.
    const char* const selectPublic = "80 A4 08 0C 06 3F 00 30 00 30 01 00";
    const std::string keyFile = "00 E0 08 00 26 62 24 8A 01 04 83 02 00 42 80 02 01 00 "
                                "86 0E 00 00 00 FF 00 FF 00 20 00 20 00 00 00 20 85 05 05 0C 20 00 A3 71 00";
    ScriptedSender card;
    // Order on the card: the caller's select of 3001, the PIN facet's select of 3002 while it
    // reads, 3001 again, then the CREATE of 0042. For 0043 only the CREATE follows.
    card.expect(selectPublic, dfAnswer("30 01"))
        .expect(selectPath("3F00 3000 3002"), dfAnswer("30 02"))
        .expect(selectPublic, dfAnswer("30 01"))
        .expect(keyFile, "90 00")
        // The PIN facet knows its paths now: nothing is selected again.
        .expect("00 E0 08 00 26 62 24 8A 01 04 83 02 00 43 80 02 01 00 "
                "86 0E 00 00 00 FF 00 FF 00 20 00 20 00 00 00 20 85 05 05 0C 20 00 A3 71 00",
                "90 00");
    auto applet = TestApplet::readingPinFrom(&card);
    applet->fs()->select({0x3F00, 0x3000, 0x3001});
    applet->fs()->create(0x0042, CFileInfo(4, 0x100, 0x11, 0x22));
    applet->fs()->create(0x0043, CFileInfo(4, 0x100, 0x11, 0x22));

    // The caller's directory gone meanwhile: its error, and no CREATE anywhere else.
    ScriptedSender gone;
    // Here the reselect of 3001 answers 6A82 and no CREATE is scripted, so create must stop on
    // that error.
    gone.expect(selectPublic, dfAnswer("30 01"))
        .expect(selectPath("3F00 3000 3002"), dfAnswer("30 02"))
        .expect(selectPublic, "6A 82");
    auto other = TestApplet::readingPinFrom(&gone);
    other->fs()->select({0x3F00, 0x3000, 0x3001});
    // Compared with what the error facet raises for 6A82 itself, so the test holds whatever code
    // that mapping gives.
    EXPECT_EQ(raised([&] { other->fs()->create(0x0042, CFileInfo(4, 0x100, 0, 0)); }),
              raised([&] { other->error()->raiseSW(0x6A82); }));
}

// FIDs 3F00, 0000, FFFF and 3FFF give 0x6900, size 0x8000 gives 0x6400 (0x7FFF is sent above), and
// kinds 3 and 0 give 0xFACE. The script holds only the select, and fs()->create and
// vfs().createSimple must raise the same code.
TEST(VuvizoduvCreate, RefusalsBeforeAnythingIsSent) {
    struct Case {
        const char* what;
        u16 fid;
        CFileInfo info;
        int code;
    };
    const Case cases[] = {
        {"MF", 0x3F00, CFileInfo(1, 1, 0, 0), 0x6900},
        {"0000", 0x0000, CFileInfo(1, 1, 0, 0), 0x6900},
        {"FFFF", 0xFFFF, CFileInfo(2, 0, 0, 0), 0x6900},
        {"3FFF", 0x3FFF, CFileInfo(2, 0, 0, 0), 0x6900},
        {"size", 0x0001, CFileInfo(1, 0x8000, 0, 0), 0x6400},
        {"kind", 0x0001, CFileInfo(3, 1, 0, 0), 0xFACE},
        {"no kind", 0x0001, CFileInfo(0, 1, 0, 0), 0xFACE},
    };
    for (const Case& c : cases) {
        ScriptedSender card;
        selectPrivate(card);
        TestApplet applet(&card);
        applet.fs()->select({0x3F00, 0x3000, 0x3002});
        EXPECT_EQ(raised([&] { applet.fs()->create(c.fid, c.info); }), c.code) << c.what;
        EXPECT_EQ(raised([&] { applet.vfs().createSimple(c.fid, c.info); }), c.code) << c.what;
    }
}

// The card's status is passed on or replaced by kind. 6A80 becomes 0x6400 for a directory but
// stays 6A80 for a file or key file; 6A89 stays; 6A84 for a file becomes 0x6400.
TEST(VuvizoduvCreate, TheCardsRefusalsByKind) {
    struct Case {
        const char* what;
        CFileInfo info;
        std::string sw;
        int code;
    };
    const Case cases[] = {
        {"directory on a full card", CFileInfo(2, 0, 0, 0), "6A 80", 0x6400},
        {"file on a full card", CFileInfo(1, 8, 0, 0), "6A 80", 0x6A80},
        {"key file on a full card", CFileInfo(4, 8, 0, 0), "6A 80", 0x6A80},
        {"directory that exists", CFileInfo(2, 0, 0, 0), "6A 89", 0x6A89},
        {"file without memory", CFileInfo(1, 8, 0, 0), "6A 84", 0x6400},
    };
    for (const Case& c : cases) {
        ScriptedSender card;
        selectPrivate(card);
        // The template follows the type: 1 is a file, 2 a directory, and any other (here 4) a key
        // file. With R and W both 0 the file and directory access pairs are all 00 00, while the
        // key file keeps its 20 references.
        card.expect(c.info.type == 1 ? "00 E0 01 00 18 62 81 15 8A 01 04 83 02 E0 0E 80 02 00 08 "
                                       "86 08 00 00 00 00 00 00 00 00"
                    : c.info.type == 2
                        ? "00 E0 38 00 1C 62 81 19 8A 01 04 83 02 E0 0E 80 02 00 00 "
                          "86 0C 00 00 00 00 00 00 00 00 00 00 00 00"
                        : "00 E0 08 00 26 62 24 8A 01 04 83 02 E0 0E 80 02 00 08 "
                          "86 0E 00 00 00 FF 00 FF 00 20 00 20 00 00 00 20 85 05 05 0C 20 00 A3 71 00",
                    c.sw);
        TestApplet applet(&card);
        applet.fs()->select({0x3F00, 0x3000, 0x3002});
        EXPECT_EQ(raised([&] { applet.fs()->create(0xE00E, c.info); }), c.code) << c.what;
    }
}

// The home directory current and named directories 0001, 0002 and 0004 present; the
// existence check of E00E fails as on a card where it is missing.
void homeWithDirectories(ScriptedSender& card, const std::string& items, const std::string& name) {
    // Order of steps: home is selected twice, the name is looked up and found missing (6A82), home
    // is selected again, then LIST_DIRECTORIES answers with the given items ahead of 90 00.
    card.expect(SELECT_HOME, HOME_DF)
        .expect(SELECT_HOME, HOME_DF)
        .expect(selectName(name), "6A 82")
        .expect(SELECT_HOME, HOME_DF)
        .expect(LIST_DIRECTORIES, items + " 90 00");
}

// The number is the lowest nn whose FID 00nn no listed item holds. An empty listing gives 01;
// 0001, 0002 and 0004 leave 03.
TEST(VuvizoduvCreate, NamedDirectoriesTakeTheFirstFreeNumber) {
    struct Case {
        const char* what;
        std::string items;
        std::string nn;
    };
    const Case cases[] = {
        {"empty home", "", "01"},
        {"0001 0002 0004", dirItem("00 01", "0001") + " " + dirItem("00 02", "0002") + " " +
                               dirItem("00 04", "0004"),
         "03"},
        // FIDs are compared whole: 0101 does not take 01.
        {"0101", dirItem("01 01", "0101"), "01"},
        // An item that carries only an FID still takes its number.
        {"bare 0001", tlv("D2", "00 01") + " " + dirItem("00 03", "0003"), "02"},
    };
    for (const Case& c : cases) {
        ScriptedSender card;
        homeWithDirectories(card, c.items, "E00E");
        // R 0x11 and W 0x22 from the record fill the named directory's access pairs.
        card.expect(createNamed(c.nn, "E00E", "11", "22"), "90 00");
        TestApplet applet(&card);
        applet.fs()->select({});
        applet.fs()->create(0xE00E, CFileInfo(2, 0, 0x11, 0x22));
    }
}

TEST(VuvizoduvCreate, AFullHomeDirectorySendsNoCreate) {
    // 255 bare items hold FIDs 0001 to 00FF, each written by snprintf as text such as 00 0A. Every
    // number 01..FF is then taken, and create raises 0x6400 with no CREATE scripted.
    std::string items;
    for (int nn = 1; nn <= 0xFF; ++nn) {
        char fid[8];
        std::snprintf(fid, sizeof fid, "00 %02X", nn);
        items += tlv("D2", fid) + " ";
    }
    ScriptedSender card;
    homeWithDirectories(card, items, "E00E");
    TestApplet applet(&card);
    applet.fs()->select({});
    EXPECT_EQ(raised([&] { applet.fs()->create(0xE00E, CFileInfo(2, 0, 0, 0)); }), 0x6400);
}

TEST(VuvizoduvCreate, AFileCreatedInTheHomeDirectoryBecomesANamedDirectory) {
    ScriptedSender card;
    // A type-1 record in the home directory is sent as a named directory. Its size 300 becomes
    // 0000, and R 0 and W 0x20 go into the access pairs.
    homeWithDirectories(card, "", "F001");
    card.expect(createNamed("01", "F001", "00", "20"), "90 00");
    TestApplet applet(&card);
    applet.fs()->select({});
    applet.fs()->create(0xF001, CFileInfo(1, 300, 0, 0x20));
}

TEST(VuvizoduvCreate, ANameThatExistsIsRefusedWithoutACreate) {
    ScriptedSender card;
    // The name lookup finds E00E as directory 0001 and a select by path confirms it, so 0x6A89 is
    // raised with no LIST_DIRECTORIES and no CREATE.
    card.expect(SELECT_HOME, HOME_DF)
        .expect(SELECT_HOME, HOME_DF)
        .expect(selectName("E00E"), dfAnswer("00 01", dfName("E00E")))
        .expect(selectPath("3F00 3000 3002 5000 0001"), dfAnswer("00 01", dfName("E00E")));
    TestApplet applet(&card);
    applet.fs()->select({});
    EXPECT_EQ(raised([&] { applet.fs()->create(0xE00E, CFileInfo(2, 0, 0, 0)); }), 0x6A89);
}

TEST(VuvizoduvCreate, NamedCreationRefusals) {
    // Eight identifiers below the home directory already: a ninth cannot be named.
    ScriptedSender deep;
    // The eight-FID path resolves by name to directory 0008, then by a select by path. The create
    // of FID 9 then raises 0x6400 with no further command scripted.
    deep.expect(SELECT_HOME, HOME_DF)
        .expect(selectName("0001 0002 0003 0004 0005 0006 0007 0008"),
                dfAnswer("00 08", dfName("0001 0002 0003 0004 0005 0006 0007 0008")))
        .expect(selectPath("3F00 3000 3002 5000 0008"), dfAnswer("00 08"));
    TestApplet applet(&deep);
    applet.fs()->select({1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(raised([&] { applet.fs()->create(9, CFileInfo(2, 0, 0, 0)); }), 0x6400);

    // A named directory the full card refuses.
    ScriptedSender full;
    homeWithDirectories(full, "", "E00E");
    // The CREATE's 6A80 becomes 0x6400 for a named directory, as in the directory case of
    // TheCardsRefusalsByKind.
    full.expect(createNamed("01", "E00E", "00", "00"), "6A 80");
    TestApplet second(&full);
    second.fs()->select({});
    EXPECT_EQ(raised([&] { second.fs()->create(0xE00E, CFileInfo(2, 0, 0, 0)); }), 0x6400);
}

// The worked example: container E00E / 0B00 / 0A17 and its file F001 on an empty token,
// through the core's FileCreatePath as the host bridge uses it.
TEST(VuvizoduvCreate, TheContainerExampleFromAnEmptyToken) {
    // The home directory 5000 is made inside 3F00 3000 3002 with size 0000 and 0x20 in all six
    // access pairs.
    const std::string create5000 =
        "00 E0 38 00 1C 62 81 19 8A 01 04 83 02 50 00 80 02 00 00 "
        "86 0C 00 20 00 20 00 20 00 20 00 20 00 20";
    // Listing items for the three named directories, numbered 0001, 0002 and 0003 with their
    // logical paths. Each is fed back in LIST_DIRECTORIES once made, so the next create takes the
    // next free number.
    const std::string e00e = dirItem("00 01", "E00E");
    const std::string e00e0b00 = dirItem("00 02", "E00E 0B00");
    const std::string container = dirItem("00 03", "E00E 0B00 0A17");
    ScriptedSender card;
    // 1. Every level fails while the home directory is missing; the empty path makes it.
    card.expect(SELECT_HOME, "6A 82")
        .expect(SELECT_HOME, "6A 82")
        .expect(SELECT_HOME, "6A 82")
        .expect(SELECT_HOME, "6A 82")
        .expect(selectPath("3F00 3000 3002"), dfAnswer("30 02"))
        .expect(create5000, "90 00")
        .expect(SELECT_HOME, HOME_DF);
    // 2. E00E: named directory 0001.
    card.expect(SELECT_HOME, HOME_DF)
        .expect(SELECT_HOME, HOME_DF)
        .expect(selectName("E00E"), "6A 82")
        .expect(SELECT_HOME, HOME_DF)
        .expect(LIST_DIRECTORIES, "90 00")
        .expect(createNamed("01", "E00E", "00", "00"), "90 00");
    // 3. E00E / 0B00: named directory 0002.
    expectNamed(card, "00 01", "E00E")
        .expect(SELECT_HOME, HOME_DF)
        .expect(selectName("E00E 0B00"), "6A 82")
        .expect(selectName("E00E"), dfAnswer("00 01", dfName("E00E")))
        .expect(selectPath("3F00 3000 3002 5000 0001 0B00"), "6A 82")
        .expect(SELECT_HOME, HOME_DF)
        .expect(LIST_DIRECTORIES, e00e + " 90 00")
        .expect(createNamed("02", "E00E 0B00", "00", "00"), "90 00");
    // 4. E00E / 0B00 / 0A17: named directory 0003.
    expectNamed(card, "00 02", "E00E 0B00")
        .expect(SELECT_HOME, HOME_DF)
        .expect(selectName("E00E 0B00 0A17"), "6A 82")
        .expect(selectName("E00E 0B00"), dfAnswer("00 02", dfName("E00E 0B00")))
        .expect(selectPath("3F00 3000 3002 5000 0002 0A17"), "6A 82")
        .expect(SELECT_HOME, HOME_DF)
        .expect(LIST_DIRECTORIES, e00e + " " + e00e0b00 + " 90 00")
        .expect(createNamed("03", "E00E 0B00 0A17", "00", "00"), "90 00");
    TestApplet applet(&card);
    // FileCreatePath makes each level of E00E / 0B00 / 0A17 in turn through the adapter. For each
    // level the script looks up the full name, then the parent's name, then tries the FID under
    // the parent's directory, before listing and creating.
    FileCreatePath(AppletToAdapter(&applet), {0xE00E, 0x0B00, 0x0A17}, CFileInfo(2, 0, 0, 0));

    // 5. The file inside the container's named directory, plain.
    expectNamed(card, "00 03", "E00E 0B00 0A17")
        .expect("00 E0 01 00 18 62 81 15 8A 01 04 83 02 F0 01 80 02 01 2C "
                "86 08 00 20 00 20 00 20 00 20",
                "90 00");
    // Selecting the container by name lands on directory 0003, so F001 is created there with the
    // plain file template, R and W 0x20.
    applet.fs()->select({0xE00E, 0x0B00, 0x0A17});
    applet.fs()->create(0xF001, CFileInfo(1, 300, 0x20, 0x20));

    // 6. The file through the second attempt, then its data in chunks of 255 bytes.
    const bytes data = testing_support::repeat(0x5A, 300);
    // The file's name lookup fails, its parent is found as 0003, and the path 5000 0003 F001
    // answers with size 012C. The 300 bytes then go as 255 at offset 0 and 45 at 0x00FF.
    card.expect(SELECT_HOME, HOME_DF)
        .expect(selectName("E00E 0B00 0A17 F001"), "6A 82")
        .expect(selectName("E00E 0B00 0A17"), dfAnswer("00 03", dfName("E00E 0B00 0A17")))
        .expect(selectPath("3F00 3000 3002 5000 0003 F001"), efAnswer("F0 01", "01 2C"))
        .expect(testing_support::join({hex("00 D6 00 00 FF"), bytes(data.begin(), data.begin() + 255)}),
                hex("90 00"))
        .expect(testing_support::join({hex("00 D6 00 FF 2D"), bytes(data.begin() + 255, data.end())}),
                hex("90 00"));
    applet.fs()->select({0xE00E, 0x0B00, 0x0A17, 0xF001});
    applet.fs()->write(data, 0);

    // 7. Listings and the removal of the container.
    expectNamed(card, "00 02", "E00E 0B00")
        .expect(SELECT_HOME, HOME_DF)
        .expect(LIST_DIRECTORIES, e00e + " " + e00e0b00 + " " + container + " 90 00");
    applet.fs()->select({0xE00E, 0x0B00});
    // Of the three listed named directories, only 0A17 lies directly below E00E 0B00, so list(2)
    // returns it alone.
    EXPECT_EQ(applet.fs()->list(2), std::vector<u16>{0x0A17});

    expectNamed(card, "00 03", "E00E 0B00 0A17")
        .expect(LIST_FILES, tlv("D2", "F0 01") + " 90 00")
        .expect("00 E4 01 00", "90 00");
    applet.fs()->select({0xE00E, 0x0B00, 0x0A17});
    // The file listing's single D2 item gives F001; remove then sends DELETE FILE 00 E4 01 00 for
    // the selected container.
    EXPECT_EQ(applet.fs()->list(1), std::vector<u16>{0xF001});
    applet.fs()->remove();
}

}  // namespace
