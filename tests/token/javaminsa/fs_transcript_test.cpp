// The Java and Minsa file systems against the exact command bytes of both applets.
#include <gtest/gtest.h>

#include "support/java_family_bytes.h"
#include "java_test_support.h"
#include "support/hex.h"
#include "support/raised.h"
#include "support/replaced_random.h"

using namespace libapdu;
using javatest::FamilyBytes;
using javatest::MaskedScript;
using namespace testing_support;

namespace {

const std::string OK = "90 00";
const std::string MARKER_RANDOM = " ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ??";

// Each test builds its own ScriptedSender and a fresh applet over it, so every transcript starts
// from an applet with nothing selected and nothing cached.
class FSTranscript : public ::testing::TestWithParam<FamilyBytes> {
protected:
    const FamilyBytes& f() const { return GetParam(); }
    // Joins the family's SELECT header, the caller's Lc and FIDs, and a trailing Le of 00; e.g.
    // "04 66 66 50 00" becomes the header followed by "04 66 66 50 00 00".
    std::string selectPath(const std::string& lcAndFids) const {
        return std::string(f().selectPath) + " " + lcAndFids + " 00";
    }
    // The family's marker header, the fixed bytes 12 10 10, then the sixteen masked random bytes.
    std::string marker() const { return std::string(f().marker) + " 12 10 10" + MARKER_RANDOM; }
    std::unique_ptr<IApplet> applet(ISender& s) const { return f().makeApplet(&s); }
    // SELECT of the application directory and `depth` FIDs 0101 below it.
    bytes selectDeep(std::size_t depth) const {
        bytes command = hex(f().selectPath);
        // Lc counts two bytes for each FID: the 6666 5000 prefix plus `depth` more, so depth 125
        // gives 2 * 127 = 254 (FE) and depth 28 gives 60.
        command << static_cast<u8>(2 * (depth + 2)) << 0x66 << 0x66 << 0x50 << 0x00;
        for (std::size_t i = 0; i < depth; ++i) command << 0x01 << 0x01;
        command << 0x00;
        return command;
    }
};

// Runs every test once for the Java bytes and once for the Minsa bytes, each named after its
// family.
INSTANTIATE_TEST_SUITE_P(Families, FSTranscript,
                         ::testing::Values(javatest::JAVA_BYTES, javatest::MINSA_BYTES),
                         [](const auto& info) { return std::string(info.param.name); });

// Compares only type, size and the two access bytes; any other field of CFileInfo is left out of
// the comparison.
bool sameInfo(const CFileInfo& a, const CFileInfo& b) {
    return a.type == b.type && a.size == b.size && a.readAccess == b.readAccess &&
           a.writeAccess == b.writeAccess;
}

}  // namespace

// A path below the application directory gets 6666 5000 in front, a path from 3F00 drops the 3F00,
// an empty path selects the application directory itself and 3F00 alone uses the family's own MF
// select. E.g. four FIDs plus the two-FID prefix make Lc 0C.
TEST_P(FSTranscript, PathsBelowTheApplicationDirectoryOrFromTheMasterFile) {
    struct Case {
        path p;
        std::string command;
    } cases[] = {
        {{0xE00E, 0x0B00, 0x0012, 0xF001}, selectPath("0C 66 66 50 00 E0 0E 0B 00 00 12 F0 01")},
        {{0x3F00, 0x6666, 0x5000, 0x000F}, selectPath("06 66 66 50 00 00 0F")},
        {{0x3F00, 0x6666}, selectPath("02 66 66")},
        {{}, selectPath("04 66 66 50 00")},
        {{0x3F00}, f().selectMf},
    };
    for (const Case& c : cases) {
        ScriptedSender sender;
        sender.expect(c.command, javatest::DIRECTORY_ANSWER);
        // The command string in the failure message tells which case broke.
        EXPECT_EQ(raised([&] { applet(sender)->fs()->select(c.p); }), NO_ERROR) << c.command;
    }
}

TEST_P(FSTranscript, PathsTooLongForTheLcAreRefusedBeforeSending) {
    // 127 FIDs with the prefix fill the one-byte Lc (254 bytes); 128 do not.
    {
        ScriptedSender sender;
        // 125 FIDs plus the 6666 5000 prefix reach Lc FE, the largest length that is still sent.
        sender.expect(selectDeep(125), hex(javatest::DIRECTORY_ANSWER));
        EXPECT_EQ(raised([&] { applet(sender)->fs()->select(path(125, 0x0101)); }), NO_ERROR);
    }
    ScriptedSender silent;
    // With the prefix, 126 FIDs would need 256 bytes of data; `silent` has nothing scripted, so
    // the 6B00 has to come before anything is transmitted.
    EXPECT_EQ(raised([&] { applet(silent)->fs()->select(path(126, 0x0101)); }), 0x6B00);
    // 32769 FIDs need 2 * 32771 = 65542 bytes, past even sixteen bits; the refusal is still 6B00.
    EXPECT_EQ(raised([&] { applet(silent)->fs()->select(path(0x8001, 0x0101)); }), 0x6B00);
}

// Element 01 gives the kind (02 a file, type 1; 01 a directory, type 2), 03 the size and 04 the
// access bytes. For a file, the first access byte is read and the second write; for a directory,
// read is 00 and the first byte is write. Bytes that are missing stay FF.
TEST_P(FSTranscript, TheSelectAnswerDescribesTheObject) {
    struct Case {
        const char* answer;
        CFileInfo expected;
    } cases[] = {
        {"01 01 02 03 02 00 40", {1, 0x40, 0xFF, 0xFF}},
        {"", {0, 0, 0xFF, 0xFF}},
        {"01 01 01 04 03 11 22 33", {2, 0, 0x00, 0x11}},
        {"01 01 02 04 03 11 22 33", {1, 0, 0x11, 0x22}},
        // Only the low 16 bits of a longer size.
        {"03 03 01 00 40 01 01 02", {1, 0x0040, 0xFF, 0xFF}},
        {"01 00 03 01 07", {1, 7, 0xFF, 0xFF}},
        // Access bytes without a kind stay unknown.
        {"04 02 11 22", {0, 0, 0xFF, 0xFF}},
        // Short access elements give the bytes they have and no more.
        {"01 01 02 04 01 11", {1, 0, 0x11, 0xFF}},
        {"01 01 01 04 00", {2, 0, 0x00, 0xFF}},
        // An element running past the data is no element: nothing behind it is read.
        {"01 01 02 04 05 11 22", {1, 0, 0xFF, 0xFF}},
        {"01 05 02", {0, 0, 0xFF, 0xFF}},
        // The long length form.
        {"01 FF 00 01 01 03 FF 00 02 01 23", {2, 0x0123, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        ScriptedSender sender;
        // Every case answers the SELECT of the application directory, so the info checked is the
        // one decoded from that answer.
        sender.expect(selectPath("04 66 66 50 00"), std::string(c.answer) + " 90 00");
        auto a = applet(sender);
        a->fs()->select({});
        EXPECT_TRUE(sameInfo(a->fs()->info(), c.expected)) << c.answer;
    }
}

TEST_P(FSTranscript, AFailedSelectKeepsTheCursor) {
    ScriptedSender sender;
    // The application directory is selected first: a file of size 0x40, which the cursor must
    // still describe after the failed SELECT.
    sender.expect(selectPath("04 66 66 50 00"), "01 01 02 03 02 00 40 90 00");
    sender.expect(selectPath("06 66 66 50 00 00 01"), "6A 82");
    // Removing next removes the object selected first: its parent, then DELETE of 5000.
    sender.expect(selectPath("02 66 66"), javatest::DIRECTORY_ANSWER);
    // The card's 6985 to the DELETE reaches the caller as 6900.
    sender.expect(std::string(f().remove) + " 02 50 00", "69 85");
    auto a = applet(sender);
    a->fs()->select({});
    // The card's 6A82 reaches the caller unchanged.
    EXPECT_EQ(raised([&] { a->fs()->select({0x0001}); }), 0x6A82);
    EXPECT_TRUE(sameInfo(a->fs()->info(), {1, 0x40, 0xFF, 0xFF}));
    EXPECT_EQ(raised([&] { a->fs()->remove(); }), 0x6900);
}

// The CREATE body is Lc 12 with elements 01 (kind), 02 (FID), 03 (size) and 04 (five access
// bytes). A file sends its read byte and then its write byte four times. A directory sends size
// 0000 whatever size was asked, and its write byte all five times. A MARKER follows every CREATE.
TEST_P(FSTranscript, CreateSendsTheBodyThenTheMarker) {
    MaskedScript script;
    script.expect(selectPath("04 66 66 50 00"), javatest::DIRECTORY_ANSWER);
    script.expect(std::string(f().create) +
                      " 12 01 01 02 02 02 00 12 03 02 01 00 04 05 11 22 22 22 22",
                  OK);
    script.expect(marker(), OK);
    script.expect(std::string(f().create) +
                      " 12 01 01 01 02 02 00 12 03 02 00 00 04 05 22 22 22 22 22",
                  OK);
    script.expect(marker(), OK);
    script.expect(std::string(f().create) +
                      " 12 01 01 02 02 02 00 13 03 02 7F FF 04 05 00 11 11 11 11",
                  OK);
    script.expect(marker(), OK);
    auto a = applet(script);
    a->fs()->select({});
    // File of 0x0100 bytes: kind 02, size 01 00 and access 11 22 22 22 22 in the first expected
    // body.
    a->fs()->create(0x0012, {1, 0x0100, 0x11, 0x22});
    // Directory: the asked size 0x4444 is not sent (03 02 00 00) and access is 22 five times.
    a->fs()->create(0x0012, {2, 0x4444, 0x00, 0x22});
    // 0x7FFF is the largest size accepted; CreateRefusesBeforeSending shows 0x8000 refused.
    a->fs()->create(0x0013, {1, 0x7FFF, 0x00, 0x11});
    // sent()[0] is the SELECT and odd indices are the CREATEs, so indices 2, 4 and 6 are the
    // markers; the low bit of byte 7 of each must be set.
    for (std::size_t i = 2; i < script.sent().size(); i += 2)
        EXPECT_EQ(script.sent()[i][7] & 0x01, 0x01) << "marker " << i;
}

TEST_P(FSTranscript, CreateRefusesBeforeSending) {
    ScriptedSender silent;
    auto a = applet(silent);
    // FIDs 0000, FFFF, 3FFF and 3F00 are refused with 6900 before anything is sent.
    for (u16 fid : {0x0000, 0xFFFF, 0x3FFF, 0x3F00})
        EXPECT_EQ(raised([&] { a->fs()->create(fid, {1, 1, 0, 0}); }), 0x6900) << fid;
    // Size 0x8000, one more than the largest accepted, gives 6400; type 0 and type 4 give FACE.
    EXPECT_EQ(raised([&] { a->fs()->create(0x0001, {1, 0x8000, 0, 0}); }), 0x6400);
    EXPECT_EQ(raised([&] { a->fs()->create(0x0001, {0, 1, 0, 0}); }), 0xFACE);
    EXPECT_EQ(raised([&] { a->fs()->create(0x0001, {4, 1, 0, 0}); }), 0xFACE);
    // Nothing selected yet: nothing tells which directory the card would create in.
    EXPECT_EQ(raised([&] { a->fs()->create(0x0001, {1, 1, 0, 0}); }), 0x6900);
}

// Depth counts the whole cursor: 28 FIDs below 6666 5000 plus 3F00 make 31, and CREATE is refused
// with 6400 before sending; 27 make 30, and the CREATE and its marker go out.
TEST_P(FSTranscript, TreesOfThirtyOneLevelsTakeNoMore) {
    // A cursor of 31 FIDs (3F00, 6666, 5000 and 28 more) refuses; one of 30 creates.
    ScriptedSender sender;
    // selectDeep(28) has Lc 2 * 30 = 60, which is 3C.
    sender.expect(selectDeep(28), hex(javatest::DIRECTORY_ANSWER));
    auto a = applet(sender);
    a->fs()->select(path(28, 0x0101));
    EXPECT_EQ(raised([&] { a->fs()->create(0x0001, {1, 1, 0, 0}); }), 0x6400);

    MaskedScript script;
    script.expect(testing_support::toHex(selectDeep(27)), javatest::DIRECTORY_ANSWER);
    script.expect(std::string(f().create) +
                      " 12 01 01 02 02 02 00 01 03 02 00 01 04 05 00 00 00 00 00",
                  OK);
    script.expect(marker(), OK);
    auto b = applet(script);
    b->fs()->select(path(27, 0x0101));
    EXPECT_EQ(raised([&] { b->fs()->create(0x0001, {1, 1, 0, 0}); }), NO_ERROR);
}

TEST_P(FSTranscript, TheCardsRefusalOfCreateOrDeleteIsRefused) {
    ScriptedSender sender;
    sender.expect(selectPath("04 66 66 50 00"), javatest::DIRECTORY_ANSWER);
    // The card's 6707 to a CREATE reaches the caller as 6900.
    sender.expect(std::string(f().create) +
                      " 12 01 01 02 02 02 00 12 03 02 00 01 04 05 00 00 00 00 00",
                  "67 07");
    sender.expect(selectPath("06 66 66 50 00 00 12"), "67 07");
    sender.expect(selectPath("04 66 66 50 00"), javatest::DIRECTORY_ANSWER);
    sender.expect(std::string(f().create) +
                      " 12 01 01 02 02 02 00 12 03 02 00 01 04 05 00 00 00 00 00",
                  "6A 84");
    auto a = applet(sender);
    a->fs()->select({});
    EXPECT_EQ(raised([&] { a->fs()->create(0x0012, {1, 1, 0, 0}); }), 0x6900);
    // Elsewhere 6707 is the status-word facet's "not found".
    EXPECT_EQ(raised([&] { a->fs()->select({0x0012}); }), 0x6A82);
    // The failed SELECT left the cursor on the application directory, so it is selected again to
    // make the next CREATE's parent explicit in the transcript.
    a->fs()->select({});
    // The card's "no room" is the status-word facet's.
    EXPECT_EQ(raised([&] { a->fs()->create(0x0012, {1, 1, 0, 0}); }), 0x6400);
}

// remove() first selects the parent (the cursor's path without its last FID) and then DELETEs the
// child by its FID, followed by a MARKER. Here 0012 is deleted from 0B00; Lc drops from 0A to 08.
TEST_P(FSTranscript, RemoveSelectsTheParentDeletesThenMarks) {
    MaskedScript script;
    script.expect(selectPath("0A 66 66 50 00 E0 0E 0B 00 00 12"), javatest::DIRECTORY_ANSWER);
    script.expect(selectPath("08 66 66 50 00 E0 0E 0B 00"), javatest::DIRECTORY_ANSWER);
    script.expect(std::string(f().remove) + " 02 00 12", OK);
    script.expect(marker(), OK);
    // The cursor is on the parent now: the next remove deletes 0B00 from E00E.
    script.expect(selectPath("06 66 66 50 00 E0 0E"), javatest::DIRECTORY_ANSWER);
    // The card's 6707 to DELETE reaches the caller as 6900.
    script.expect(std::string(f().remove) + " 02 0B 00", "67 07");
    auto a = applet(script);
    a->fs()->select({0xE00E, 0x0B00, 0x0012});
    a->fs()->remove();
    EXPECT_EQ(raised([&] { a->fs()->remove(); }), 0x6900);
}

// A remove that failed after selecting the parent leaves the card there, which the caller did
// not select: tried again, it would delete the parent. Nothing is current until a select.
TEST_P(FSTranscript, AFailedRemoveLeavesNothingCurrent) {
    // A 6985 and a 6581 to the DELETE both leave the applet with no cursor.
    for (const std::string& deleteAnswer : {std::string("69 85"), std::string("65 81")}) {
        SCOPED_TRACE(deleteAnswer);
        ScriptedSender sender;
        sender.expect(selectPath("0A 66 66 50 00 E0 0E 0B 00 00 12"), javatest::DIRECTORY_ANSWER);
        sender.expect(selectPath("08 66 66 50 00 E0 0E 0B 00"), javatest::DIRECTORY_ANSWER);
        sender.expect(std::string(f().remove) + " 02 00 12", deleteAnswer);
        auto a = applet(sender);
        a->fs()->select({0xE00E, 0x0B00, 0x0012});
        EXPECT_NE(raised([&] { a->fs()->remove(); }), NO_ERROR);
        // Neither the second remove nor info sends a command, so both fail with 6900 on the
        // applet's side.
        EXPECT_EQ(raised([&] { a->fs()->remove(); }), 0x6900);
        EXPECT_EQ(raised([&] { a->fs()->info(); }), 0x6900);
    }
}

TEST_P(FSTranscript, RemoveNeedsAnObjectBelowTheRoot) {
    ScriptedSender sender;
    auto a = applet(sender);
    // With nothing selected there is no object to remove.
    EXPECT_EQ(raised([&] { a->fs()->remove(); }), 0x6900);
    sender.expect(f().selectMf, javatest::DIRECTORY_ANSWER);
    a->fs()->select({0x3F00});
    // 3F00 has no parent to select, so it cannot be removed either.
    EXPECT_EQ(raised([&] { a->fs()->remove(); }), 0x6900);
}

// The parent's SELECT fails, so no DELETE is sent; the error passes up as 6A82.
TEST_P(FSTranscript, RemoveWhoseParentCannotBeSelectedDeletesNothing) {
    ScriptedSender sender;
    sender.expect(selectPath("06 66 66 50 00 00 12"), "01 01 02 90 00");
    sender.expect(selectPath("04 66 66 50 00"), "6A 82");
    auto a = applet(sender);
    a->fs()->select({0x0012});
    EXPECT_EQ(raised([&] { a->fs()->remove(); }), 0x6A82);
    // The cursor still describes the file 0012 (kind 02, type 1) that was selected.
    EXPECT_EQ(a->fs()->info().type, 1);
}

// list(2) sends kind 01 and list(1) sends kind 02. Then 09 carries a two-byte start index that
// steps by 100 (00 00, 00 64, 00 C8). The answer's 0A holds the FIDs and 0B tells whether more
// follow. Here "0A 00 0B 01 00" is an empty page with nothing more, so the result is empty.
TEST_P(FSTranscript, ListPagesUntilTheCardHasNoMore) {
    const std::string list = std::string(f().list);
    {
        ScriptedSender sender;
        sender.expect(selectPath("04 66 66 50 00"), javatest::DIRECTORY_ANSWER);
        sender.expect(list + " 01 00 04 09 02 00 00 CD", "0A 00 0B 01 00 90 00");
        auto a = applet(sender);
        a->fs()->select({});
        EXPECT_TRUE(a->fs()->list(2).empty());
    }
    ScriptedSender sender;
    sender.expect(selectPath("04 66 66 50 00"), javatest::DIRECTORY_ANSWER);
    // Pages give 0001 0002, then 0003, then 0004; the last page has its 0B first and its 0B value
    // 00, which ends the paging.
    sender.expect(list + " 02 00 04 09 02 00 00 CD", "0A 04 00 01 00 02 0B 01 01 90 00");
    sender.expect(list + " 02 00 04 09 02 00 64 CD", "0A 02 00 03 0B 02 00 01 90 00");
    sender.expect(list + " 02 00 04 09 02 00 C8 CD", "0B 01 00 0A 03 00 04 05 90 00");
    auto a = applet(sender);
    a->fs()->select({});
    // An odd last byte names no FID.
    EXPECT_EQ(a->fs()->list(1), (std::vector<u16>{1, 2, 3, 4}));
}

TEST_P(FSTranscript, ListRefusals) {
    const std::string list = std::string(f().list);
    ScriptedSender sender;
    // An answer with no data describes nothing, so the directory listing is refused with 6283
    // without sending.
    sender.expect(selectPath("04 66 66 50 00"), "90 00");
    auto a = applet(sender);
    a->fs()->select({});
    EXPECT_EQ(raised([&] { a->fs()->list(1); }), 0x6283);

    sender.expect(selectPath("04 66 66 50 00"), javatest::DIRECTORY_ANSWER);
    a->fs()->select({});
    // list() takes only 1 or 2; 0 and 3 give FACE.
    EXPECT_EQ(raised([&] { a->fs()->list(0); }), 0xFACE);
    EXPECT_EQ(raised([&] { a->fs()->list(3); }), 0xFACE);
    // A page with no 0B, with no 0A, with a 0A running past the data, with a stray leading 00, or
    // with no data at all is refused with 6281.
    for (const char* answer : {"0A 02 00 01 90 00", "0B 01 00 90 00", "0A 05 00 01 0B 01 00 90 00",
                               "00 0A 02 00 01 0B 01 00 90 00", "90 00"}) {
        sender.expect(list + " 01 00 04 09 02 00 00 CD", answer);
        EXPECT_EQ(raised([&] { a->fs()->list(2); }), 0x6281) << answer;
    }
    sender.expect(list + " 01 00 04 09 02 00 00 CD", "6A 82");
    // A card refusal passes up unchanged.
    EXPECT_EQ(raised([&] { a->fs()->list(2); }), 0x6A82);
}

TEST_P(FSTranscript, ACardThatRepeatsItsPageEndsTheListing) {
    const std::string list = std::string(f().list);
    ScriptedSender sender;
    sender.expect(selectPath("04 66 66 50 00"), javatest::DIRECTORY_ANSWER);
    // The third page repeats the second, so listing stops there, and the repeated FID 0002 is not
    // added a second time.
    sender.expect(list + " 01 00 04 09 02 00 00 CD", "0A 02 00 01 0B 01 01 90 00");
    sender.expect(list + " 01 00 04 09 02 00 64 CD", "0A 02 00 02 0B 01 01 90 00");
    sender.expect(list + " 01 00 04 09 02 00 C8 CD", "0A 02 00 02 0B 01 01 90 00");
    auto a = applet(sender);
    a->fs()->select({});
    EXPECT_EQ(a->fs()->list(2), (std::vector<u16>{1, 2}));
}

TEST_P(FSTranscript, ListingStopsBelowTheLastStartIndex) {
    // A card that always has more: pages up to the start index 0xFF38, 655 in all.
    const std::string list = std::string(f().list);
    ScriptedSender sender;
    sender.expect(selectPath("04 66 66 50 00"), javatest::DIRECTORY_ANSWER);
    // Each page returns its own start index as its FID, so no two pages repeat; only the limit on
    // the start index ends the listing, after 655 pages.
    for (u32 start = 0; start < 0xFF9B; start += 100) {
        bytes command = hex(list + " 01 00 04 09 02");
        command << static_cast<u8>(start >> 8) << static_cast<u8>(start & 0xFF) << 0xCD;
        bytes answer = hex("0A 02");
        answer << static_cast<u8>(start >> 8) << static_cast<u8>(start & 0xFF);
        answer << hex("0B 01 01 90 00");
        sender.expect(command, answer);
    }
    auto a = applet(sender);
    a->fs()->select({});
    EXPECT_EQ(a->fs()->list(2).size(), 655u);
}

TEST_P(FSTranscript, ReadAndWriteWithinTheSelectedFile) {
    const std::string read = std::string(f().read);
    const std::string write = std::string(f().write);
    ScriptedSender sender;
    // The selected file is 0x0100 bytes long (03 02 01 00); reads and writes are checked against
    // that size.
    sender.expect(selectPath("06 66 66 50 00 00 01"), "01 01 02 03 02 01 00 90 00");
    auto a = applet(sender);
    a->fs()->select({0x0001});

    bytes ten(10);
    // Offset 0x100 plus 10 bytes, and 0xF7 + 10 = 0x101, both pass the end of the file, so they
    // give 6282 without sending; 0xF6 + 10 ends exactly at 0x100 and is sent.
    EXPECT_EQ(raised([&] { a->fs()->read(ten, 0x0100); }), 0x6282);
    EXPECT_EQ(raised([&] { a->fs()->read(ten, 0x00F7); }), 0x6282);
    // 0E carries the two-byte offset and the last byte is the length asked.
    sender.expect(read + " 04 0E 02 00 F6 0A", "00 01 02 03 04 05 06 07 08 09 90 00");
    a->fs()->read(ten, 0x00F6);
    EXPECT_EQ(ten, hex("00 01 02 03 04 05 06 07 08 09"));
    sender.expect(read + " 04 0E 02 00 00 0A", "00 01 02 03 04 05 06 07 08 90 00");
    // An answer one byte short (9 of 10) or one byte long (11) is refused with 6282.
    EXPECT_EQ(raised([&] { a->fs()->read(ten, 0); }), 0x6282);
    sender.expect(read + " 04 0E 02 00 00 0A", "00 01 02 03 04 05 06 07 08 09 0A 90 00");
    EXPECT_EQ(raised([&] { a->fs()->read(ten, 0); }), 0x6282);
    sender.expect(read + " 04 0E 02 00 00 0A", "69 82");
    // The card's 6982 to a READ reaches the caller as 6900.
    EXPECT_EQ(raised([&] { a->fs()->read(ten, 0); }), 0x6900);

    // Lc 9 covers 0E with the offset 0002 and 10 with the three data bytes.
    sender.expect(write + " 09 0E 02 00 02 10 03 AA BB CC", OK);
    a->fs()->write(hex("AA BB CC"), 2);
    // 0xFE + 3 = 0x101 passes the size 0x100, so the WRITE is refused with 6A84 before sending.
    EXPECT_EQ(raised([&] { a->fs()->write(hex("AA BB CC"), 0x00FE); }), 0x6A84);
}

TEST_P(FSTranscript, TransfersGoInChunksOf245Bytes) {
    const std::string read = std::string(f().read);
    const std::string write = std::string(f().write);
    ScriptedSender sender;
    // The file is 0x01C2 = 450 bytes, so 450 bytes fit from offset 0.
    sender.expect(selectPath("06 66 66 50 00 00 01"), "01 01 02 03 02 01 C2 90 00");
    const bytes data = testing_support::repeat(0x5A, 450);
    // The first chunk is 245 (F5) bytes at offset 0; Lc FB = 6 + 245.
    sender.expect(testing_support::join({hex(write + " FB 0E 02 00 00 10 F5"),
                                         testing_support::repeat(0x5A, 245)}),
                  hex(OK));
    // The remaining 205 (CD) bytes go at offset 00 F5; Lc D3 = 6 + 205.
    sender.expect(testing_support::join({hex(write + " D3 0E 02 00 F5 10 CD"),
                                         testing_support::repeat(0x5A, 205)}),
                  hex(OK));
    // Reads are split the same way, 245 bytes and then 205, and the pieces are joined in order.
    sender.expect(read + " 04 0E 02 00 00 F5", testing_support::toHex(
                                                     testing_support::repeat(0x11, 245)) + " 90 00");
    sender.expect(read + " 04 0E 02 00 F5 CD", testing_support::toHex(
                                                     testing_support::repeat(0x22, 205)) + " 90 00");
    auto a = applet(sender);
    a->fs()->select({0x0001});
    a->fs()->write(data, 0);
    bytes back(450);
    a->fs()->read(back, 0);
    EXPECT_EQ(back, testing_support::join({testing_support::repeat(0x11, 245),
                                           testing_support::repeat(0x22, 205)}));
}

TEST_P(FSTranscript, ResizeOnJavaOnly) {
    ScriptedSender sender;
    sender.expect(selectPath("06 66 66 50 00 00 01"), "01 01 02 03 02 01 00 90 00");
    auto a = applet(sender);
    a->fs()->select({0x0001});
    // Minsa has no resize: FACE, with nothing sent.
    if (std::string(f().name) == "Minsa") {
        EXPECT_EQ(raised([&] { a->fs()->resize(0x0200); }), 0xFACE);
        return;
    }
    // 0x8000 is refused with 6400 before sending, as for CREATE.
    EXPECT_EQ(raised([&] { a->fs()->resize(0x8000); }), 0x6400);
    // Java's resize sends element 03 with the new size 0200.
    sender.expect("80 1A 00 00 04 03 02 02 00", OK);
    a->fs()->resize(0x0200);
    // No marker, and the cursor keeps the old size until the next select.
    EXPECT_EQ(a->fs()->info().size, 0x0100);
}

TEST_P(FSTranscript, ByNameAndByFidAreNotOffered) {
    ScriptedSender silent;
    auto a = applet(silent);
    EXPECT_EQ(raised([&] { a->fs()->selectByName({0x0001}); }), 0xFACE);
    EXPECT_EQ(raised([&] { a->fs()->selectByFID(0x0001); }), 0xFACE);
    // Nothing is selected, so nothing is described.
    EXPECT_EQ(raised([&] { a->fs()->info(); }), 0x6900);
}

TEST_P(FSTranscript, NoMarkerWithoutRandomBytes) {
    ScriptedSender sender;
    sender.expect(selectPath("04 66 66 50 00"), javatest::DIRECTORY_ANSWER);
    sender.expect(std::string(f().create) +
                      " 12 01 01 01 02 02 00 12 03 02 00 00 04 05 00 00 00 00 00",
                  OK);
    // The directory just made is taken back: its creator hears of the failure.
    sender.expect(std::string(f().remove) + " 02 00 12", OK);
    auto a = applet(sender);
    a->fs()->select({});
    const auto failing = ReplacedRandomSource::failing();
    // Without random bytes no marker is sent; the new directory is DELETEd and the caller gets
    // 6F00.
    EXPECT_EQ(raised([&] { a->fs()->create(0x0012, {2, 0, 0, 0}); }), 0x6F00);
}
