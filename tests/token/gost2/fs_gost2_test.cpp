// The Gost2 file system over transcripts: SELECT records, the three-step create, DELETE,
// paged LIST and the 237-byte transfers.
#include <gtest/gtest.h>

#include "gost2_transcript.h"
#include "support/container_files.h"
#include "support/hex.h"
#include "support/raised.h"

using namespace libapdu;
using namespace testing_support;
using gost2_testing::Transcript;

namespace {

// A directory E00E current.
const char* const SELECT_E00E = "80 4C 80 02 02 E0 0E 00";
// The answer to SELECT_E00E. The record is FID E0 0E, then type 02, a zero byte, access byte B7
// and size 00 00, followed by status 90 00. expectFileInfo later reads it back as a directory with
// size 0, read access 0 and write access 2.
const char* const E00E_RECORD = "E0 0E 02 00 B7 00 00 90 00";

// A LIST page of `count` records, FIDs from `first` on; every record a file but the last,
// which is a directory when `lastIsDirectory`.
std::string page(u16 first, std::size_t count, bool lastIsDirectory = false) {
    // Each record takes 7 bytes, so a full page of 36 records is 252 bytes of data before the
    // status word.
    bytes data;
    for (std::size_t i = 0; i < count; ++i) {
        // The cast wraps past FFFF, so a page that starts near the top of the FID range keeps
        // counting from 0000.
        const u16 fid = static_cast<u16>(first + i);
        const bool dir = lastIsDirectory && i + 1 == count;
        // The layout is FID high byte, FID low byte, type (2 for a directory, 1 for a file), 00,
        // access byte B7 and size 00 10. This is the same layout that the single SELECT record
        // uses.
        data.insert(data.end(), {u8(fid >> 8), u8(fid), u8(dir ? 2 : 1), 0x00, 0xB7, 0x00, 0x10});
    }
    return toHex(data) + " 90 00";
}

// Creates go into the directory current on the card, so the facet must know one.
void selectE00E(Transcript& t) {
    // The exchange is scripted before the select call that sends it, so the facet records E00E as
    // current and later creates have a directory to go into.
    t.expect(SELECT_E00E, E00E_RECORD);
    t.fs().select({0xE00E});
}

// This gives the consecutive FIDs that list() should return. For example, fids(0x0BD2, 35) yields
// 0BD2 through 0BF4.
std::vector<u16> fids(u16 first, std::size_t count) {
    std::vector<u16> out;
    for (std::size_t i = 0; i < count; ++i) out.push_back(static_cast<u16>(first + i));
    return out;
}

}  // namespace

// A leading 3F00 is dropped and an empty path means the master file. Both {3F00} and {} send P2 01
// with no data. Any other path sends P2 02 with a length byte of twice the FID count: four FIDs
// give 08, one FID gives 02.
TEST(Gost2Select, PathsGoFromTheMasterFileWhichIsNeverNamed) {
    struct Case {
        path selected;
        const char* command;
    } cases[] = {
        {{0xE00E, 0x0B00, 0x0012, 0xF001}, "80 4C 80 02 08 E0 0E 0B 00 00 12 F0 01 00"},
        {{0x3F00, 0xE00E}, "80 4C 80 02 02 E0 0E 00"},
        {{0x3F00}, "80 4C 80 01 00"},
        {{}, "80 4C 80 01 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        Transcript t;
        // Only a bare 90 00 comes back here, so the test checks the command bytes and not the
        // parsing of a record.
        t.expect(c.command, "90 00");
        t.fs().select(c.selected);
    }
}

// A record is FID, type, 00, access byte and a big-endian size. For files the access byte decides
// read and write access as the first four cases list. Directory records report read 0 and write 2
// for both BF and 00, and type 05 counts as a directory (2). An answer that is one byte short, one
// byte long or empty leaves type 0, size 0 and both accesses FF.
TEST(Gost2Select, TheRecordTellsKindSizeAndAccess) {
    struct Case {
        const char* answer;
        u8 type;
        u16 size;
        u8 readAccess;
        u8 writeAccess;
    } cases[] = {
        {"00 12 01 00 B7 00 40 90 00", 1, 0x40, 0, 2},
        {"00 12 01 00 B6 00 40 90 00", 1, 0x40, 2, 2},
        {"00 12 01 00 BF 00 40 90 00", 1, 0x40, 0, 0},
        {"00 12 01 00 BE 00 40 90 00", 1, 0x40, 2, 0},
        {"E0 0E 02 00 BF 00 00 90 00", 2, 0, 0, 2},
        {"E0 0E 05 00 00 01 00 90 00", 2, 0x100, 0, 2},
        // No single record: selected all the same, with nothing known.
        {"00 12 01 00 B7 00 90 00", 0, 0, 0xFF, 0xFF},
        {"00 12 01 00 B7 00 40 00 90 00", 0, 0, 0xFF, 0xFF},
        {"90 00", 0, 0, 0xFF, 0xFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        Transcript t;
        t.expect("80 4C 80 02 02 00 12 00", c.answer);
        t.fs().select({0x0012});
        expectFileInfo(t.fs().info(), c.type, c.size, c.readAccess, c.writeAccess);
        // With nothing known about the current file, list answers 0x6283 and read answers 0x6282.
        // No further exchange is scripted for either.
        if (c.type == 0) {
            EXPECT_EQ(raised([&] { t.fs().list(1); }), 0x6283);
            bytes one(1);
            EXPECT_EQ(raised([&] { t.fs().read(one, 0); }), 0x6282);
        }
    }
}

// Selecting E00E/0B00 fails with 6A 82, yet info still describes the E00E directory. remove then
// reselects E00E, not the path that failed.
TEST(Gost2Select, AFailedSelectKeepsTheCursor) {
    Transcript t;
    t.expect(SELECT_E00E, E00E_RECORD)
        .expect("80 4C 80 02 04 E0 0E 0B 00 00", "6A 82")
        // remove selects the path that is still current.
        .expect(SELECT_E00E, E00E_RECORD)
        .expect("80 4C 50 00", "90 00");
    t.fs().select({0xE00E});
    EXPECT_EQ(raised([&] { t.fs().select({0xE00E, 0x0B00}); }), 0x6A82);
    expectFileInfo(t.fs().info(), 2, 0, 0, 2);
    t.fs().remove();
}

// The length byte FE is 254 bytes, which is 127 FIDs of two bytes each. A 128th FID would need 256
// bytes, which one byte cannot state, so 0x6B00 comes back with nothing scripted.
TEST(Gost2Select, APathTooLongForItsLengthByteIsRefusedUnsent) {
    Transcript t;
    // 127 copies of 0x0101 serialise as 254 bytes that are all 0x01.
    path longest(127, 0x0101);
    t.expect("80 4C 80 02 FE " + toHex(bytes(254, 0x01)) + " 00", "90 00");
    EXPECT_EQ(raised([&] { t.fs().select(longest); }), NO_ERROR);
    longest.push_back(0x0101);
    EXPECT_EQ(raised([&] { t.fs().select(longest); }), 0x6B00);
    // A leading 3F00 is not sent and does not count.
    longest.insert(longest.begin(), 0x3F00);
    longest.pop_back();
    t.expect("80 4C 80 02 FE " + toHex(bytes(254, 0x01)) + " 00", "90 00");
    EXPECT_EQ(raised([&] { t.fs().select(longest); }), NO_ERROR);
}

// A file takes three commands. The first sends 00 00. The second sends the size (01 00 for
// 0x0100). The third is P1 30 P2 01, carrying the FID and an access word. Read/write 0/2 gives 0D
// B7, 2/2 gives 0D B6, 2/0 gives 0D BE and 0/0 gives 0D BF.
TEST(Gost2Create, FilesInThreeStepsWithTheirAccessWord) {
    struct Case {
        CFileInfo info;
        const char* access;
    } cases[] = {
        {CFileInfo(1, 0x0100, 0, 2), "0D B7"},
        {CFileInfo(1, 0x0100, 2, 2), "0D B6"},
        {CFileInfo(1, 0x0100, 2, 0), "0D BE"},
        {CFileInfo(1, 0x0100, 0, 0), "0D BF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.access);
        Transcript t;
        // Creation needs a current directory, so E00E is selected first on each transcript.
        selectE00E(t);
        t.expect("80 4C 10 00 02 00 00", "90 00")
            .expect("80 4C 10 00 02 01 00", "90 00")
            .expect("80 4C 30 01 04 00 12 " + std::string(c.access), "90 00");
        t.fs().create(0x0012, c.info);
    }
}

// A directory is made in one command, P1 40, carrying FID and 0D B7, whatever access the CFileInfo
// asks for. The card's 6A 89 is raised unchanged.
TEST(Gost2Create, DirectoriesAlwaysGet0DB7) {
    Transcript t;
    selectE00E(t);
    t.expect("80 4C 40 00 04 00 12 0D B7", "90 00").expect("80 4C 40 00 04 00 13 0D B7", "6A 89");
    t.fs().create(0x0012, CFileInfo(2, 0, 0, 0));
    EXPECT_EQ(raised([&] { t.fs().create(0x0013, CFileInfo(2, 0, 2, 2)); }), 0x6A89);
}

// The refusals come first and none has an exchange scripted. Nothing current gives 0x6900, size
// 0x7FEB gives 0x6400, and types 4 and 0 give 0xFACE. Size 0x7FEA is still accepted and goes out
// as 7F EA.
TEST(Gost2Create, SizeAndKindRefusedUnsentAndNamesNotChecked) {
    Transcript t;
    // Nothing selected yet: nothing tells which directory the card would create in.
    EXPECT_EQ(raised([&] { t.fs().create(0x0012, CFileInfo(1, 0x10, 0, 2)); }), 0x6900);
    selectE00E(t);
    EXPECT_EQ(raised([&] { t.fs().create(0x0012, CFileInfo(1, 0x7FEB, 0, 2)); }), 0x6400);
    EXPECT_EQ(raised([&] { t.fs().create(0x0012, CFileInfo(4, 1, 0, 2)); }), 0xFACE);
    EXPECT_EQ(raised([&] { t.fs().create(0x0012, CFileInfo(0, 1, 0, 2)); }), 0xFACE);
    t.expect("80 4C 10 00 02 00 00", "90 00")
        .expect("80 4C 10 00 02 7F EA", "90 00")
        .expect("80 4C 30 01 04 3F 00 0D B7", "6A 89");
    // FID 3F00 is not checked locally. It is sent, and the card's 6A 89 is what comes back.
    EXPECT_EQ(raised([&] { t.fs().create(0x3F00, CFileInfo(1, 0x7FEA, 0, 2)); }), 0x6A89);
}

TEST(Gost2Create, AFailingStepEndsTheCreation) {
    Transcript t;
    selectE00E(t);
    // The second step carries the size 00 10 and fails with 6A 84. The third step is never
    // scripted because the create stops there.
    t.expect("80 4C 10 00 02 00 00", "90 00").expect("80 4C 10 00 02 00 10", "6A 84");
    EXPECT_EQ(raised([&] { t.fs().create(0x0012, CFileInfo(1, 0x10, 0, 2)); }), 0x6A84);
}

// The select goes out with 3F00 stripped as a 6-byte path, and remove sends the same select again
// before DELETE (P1 50). Card answers 67 12 and 67 13 both become 0x6900, while 6A 82 passes
// through.
TEST(Gost2Remove, SelectsTheCurrentPathAgainThenDeletes) {
    struct Case {
        const char* answer;
        int expected;
    } cases[] = {{"90 00", NO_ERROR}, {"67 12", 0x6900}, {"67 13", 0x6900}, {"6A 82", 0x6A82}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        Transcript t;
        t.expect("80 4C 80 02 06 E0 0E 0B 00 00 12 00", "00 12 02 00 B7 00 00 90 00")
            .expect("80 4C 80 02 06 E0 0E 0B 00 00 12 00", "00 12 02 00 B7 00 00 90 00")
            .expect("80 4C 50 00", c.answer);
        t.fs().select({0x3F00, 0xE00E, 0x0B00, 0x0012});
        EXPECT_EQ(raised([&] { t.fs().remove(); }), c.expected);
    }
}

// Removal is refused with 0x6900 both when no path is current and when the master file is current,
// and no DELETE is scripted in either case.
TEST(Gost2Remove, NothingCurrentAndTheMasterFileAreRefusedUnsent) {
    Transcript t;
    EXPECT_EQ(raised([&] { t.fs().remove(); }), 0x6900);
    t.expect("80 4C 80 01 00", "3F 00 02 00 B7 00 00 90 00");
    t.fs().select({});
    EXPECT_EQ(raised([&] { t.fs().remove(); }), 0x6900);
}

// The first LIST (P1 01) has no data. Each next LIST (P1 00) carries the last FID of the previous
// page: 0x0BD2 + 35 = 0x0BF5. Here that last record is a directory, so list(1) gets 35 files from
// the first page plus 3 from the second. A second page of 3 records ends the list.
TEST(Gost2List, PagesOf36FollowTheLastRecordOfEachPage) {
    Transcript t;
    t.expect(SELECT_E00E, E00E_RECORD)
        .expect("80 4C 70 01 00", page(0x0BD2, 36, true))
        .expect("80 4C 70 00 02 0B F5 00", page(0x0C00, 3));
    t.fs().select({0xE00E});
    // The page's last record is a directory: it is no file, but the next page follows it.
    std::vector<u16> expected = fids(0x0BD2, 35);
    const std::vector<u16> tail = fids(0x0C00, 3);
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(t.fs().list(1), expected);
}

// A page of 35 records is below 36, so no further LIST is sent. list(2) returns only the directory
// record, 0x0100 + 34 = 0x0122.
TEST(Gost2List, AShortPageEndsTheList) {
    Transcript t;
    t.expect(SELECT_E00E, E00E_RECORD).expect("80 4C 70 01 00", page(0x0100, 35, true));
    t.fs().select({0xE00E});
    EXPECT_EQ(t.fs().list(2), std::vector<u16>{0x0122});
}

// A full page of 36 always brings one more request, from 0x0100 + 35 = 0x0123. An answer with no
// records ends the list.
TEST(Gost2List, AnExactlyFullLastPageAsksOnceMore) {
    Transcript t;
    t.expect(SELECT_E00E, E00E_RECORD)
        .expect("80 4C 70 01 00", page(0x0100, 36))
        .expect("80 4C 70 00 02 01 23 00", "90 00");
    t.fs().select({0xE00E});
    EXPECT_EQ(t.fs().list(1), fids(0x0100, 36));
}

// In the first case the repeated page ends at 0123, so only 36 FIDs are kept. In the second case
// the third page starts again at 0100, so 72 are counted and not 108.
TEST(Gost2List, ACardGoingRoundEndsTheList) {
    // The second page ends on the FID the card was asked to continue from, and the third
    // would lead back to where the second began.
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> pages;
        std::size_t listed;
    } cases[] = {
        {"the same page again",
         {{"80 4C 70 01 00", page(0x0100, 36)}, {"80 4C 70 00 02 01 23 00", page(0x0100, 36)}},
         36},
        {"two pages in turn",
         {{"80 4C 70 01 00", page(0x0100, 36)},
          {"80 4C 70 00 02 01 23 00", page(0x0200, 36)},
          {"80 4C 70 00 02 02 23 00", page(0x0100, 36)}},
         72},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Transcript t;
        t.expect(SELECT_E00E, E00E_RECORD);
        for (const auto& p : c.pages) t.expect(p.first, p.second);
        t.fs().select({0xE00E});
        EXPECT_EQ(t.fs().list(1).size(), c.listed);
    }
}

// list(3) gives 0xFACE with nothing sent. A 20-byte page is not a whole number of 7-byte records,
// which gives 0x6281. A good first page followed by an 8-byte second page also gives 0x6281, so
// the first page's FIDs are not returned either.
TEST(Gost2List, RefusalsAndMisshapenPages) {
    Transcript t;
    t.expect(SELECT_E00E, E00E_RECORD)
        .expect("80 4C 70 01 00", toHex(bytes(20, 0x01)) + " 90 00")
        .expect("80 4C 70 01 00", page(0x0100, 36))
        .expect("80 4C 70 00 02 01 23 00", toHex(bytes(8, 0x01)) + " 90 00");
    t.fs().select({0xE00E});
    EXPECT_EQ(raised([&] { t.fs().list(3); }), 0xFACE);
    EXPECT_EQ(raised([&] { t.fs().list(1); }), 0x6281);
    EXPECT_EQ(raised([&] { t.fs().list(1); }), 0x6281);
}

// The record gives the file size 01 00, that is 256. READ (P1 60) sends offset 00 10 and length 00
// 0A. A 9-byte answer to a 10-byte read gives 0x6282.
TEST(Gost2Transfer, ReadAndWriteWithinTheFile) {
    Transcript t;
    t.expect("80 4C 80 02 02 00 12 00", "00 12 01 00 B7 01 00 90 00")
        .expect("80 4C 60 00 04 00 10 00 0A", "00 01 02 03 04 05 06 07 08 09 90 00")
        .expect("80 4C 60 00 04 00 10 00 0A", "00 01 02 03 04 05 06 07 08 90 00");
    t.fs().select({0x0012});
    bytes buffer(10);
    t.fs().read(buffer, 0x0010);
    EXPECT_EQ(buffer, hex("00 01 02 03 04 05 06 07 08 09"));
    EXPECT_EQ(raised([&] { t.fs().read(buffer, 0x0010); }), 0x6282);
    // 0xF7 + 10 = 257 goes past the 256-byte file. Read refuses with 0x6282 and write with 0x6A84,
    // with neither sent.
    EXPECT_EQ(raised([&] { t.fs().read(buffer, 0x00F7); }), 0x6282);
    EXPECT_EQ(raised([&] { t.fs().write(buffer, 0x00F7); }), 0x6A84);
}

// WRITE (P1 20 P2 02) carries a 2-byte offset, a 2-byte length and then the data, so Lc is 4 plus
// the data length: 06 for two bytes.
TEST(Gost2Transfer, WriteCarriesOffsetLengthAndData) {
    Transcript t;
    t.expect("80 4C 80 02 02 00 12 00", "00 12 01 00 B7 00 10 90 00")
        .expect("80 4C 20 02 06 00 04 00 02 AA BB", "90 00");
    t.fs().select({0x0012});
    t.fs().write(hex("AA BB"), 0x0004);
}

// The record gives size 7FFF. 300 bytes go out as 237 (0xED, Lc F1 = 241) at offset 0, then 63
// (0x3F, Lc 43 = 67) at offset 0x00ED.
TEST(Gost2Transfer, ChunksOf237BelowTheHighestOffset) {
    Transcript t;
    const bytes data(300, 0x5A);
    t.expect("80 4C 80 02 02 00 12 00", "00 12 01 00 B7 7F FF 90 00")
        .expect("80 4C 20 02 F1 00 00 00 ED " + toHex(bytes(237, 0x5A)), "90 00")
        .expect("80 4C 20 02 43 00 ED 00 3F " + toHex(bytes(63, 0x5A)), "90 00");
    t.fs().select({0x0012});
    t.fs().write(data, 0);
    // Past offset 32750 nothing goes to the card, whatever size the record gave.
    bytes ten(10);
    // 0x7FE5 is 32741, and 32741 + 10 = 32751, which passes the 32750 limit even though the file
    // claims 0x7FFF bytes.
    EXPECT_EQ(raised([&] { t.fs().read(ten, 0x7FE5); }), 0x6282);
    EXPECT_EQ(raised([&] { t.fs().write(ten, 0x7FE5); }), 0x6A84);
}

// All three answer 0xFACE on a transcript with nothing scripted.
TEST(Gost2Select, OperationsTheFamilyDoesNotOffer) {
    Transcript t;
    EXPECT_EQ(raised([&] { t.fs().selectByName({0x3F00}); }), 0xFACE);
    EXPECT_EQ(raised([&] { t.fs().selectByFID(0x3F00); }), 0xFACE);
    EXPECT_EQ(raised([&] { t.fs().resize(1); }), 0xFACE);
}
