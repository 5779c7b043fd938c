// The Gost file system over transcripts: the catalogue built from the card, selection and
// listing from memory, creation and removal of objects, ranges of the content.
#include <gtest/gtest.h>

#include "gost_applet_under_test.h"
#include "support/container_files.h"
#include "support/hex.h"
#include "support/raised.h"

using namespace libapdu;
using namespace gost_testing;
using namespace testing_support;

namespace {

// Object 0410 is the file 3F00 / E00E / 0B00 / C001 / F001 of `size` bytes (two bytes,
// high first), with its content in data object `link` when one is given.
std::string fileObject(const std::string& size, const std::string& link = "") {
    std::string records = attributeRecord(PATH, "00 3F 0E E0 00 0B 01 C0 01 F0") + " " +
                          attributeRecord(SIZE, size);
    if (!link.empty()) records += " " + attributeRecord(LINK, link);
    return records + " 90 00";
}

const path F001 = {0xE00E, 0x0B00, 0xC001, 0xF001};
const path C001 = {0xE00E, 0x0B00, 0xC001};

// A card holding the file F001 of 12 bytes in object 0410.
void withF001(GostTranscript& t, const std::string& size = "00 0C") {
    t.expect(LIST_OBJECTS, objectList({"04 10"})).expect(listAttributes("04 10"), fileObject(size));
}

}  // namespace

TEST(GostCatalogue, EmptyCardHoldsTheRootAndE00E) {
    GostTranscript t;
    t.expect(LIST_OBJECTS, objectList({}));
    t.fs().select({0xE00E});
    expectFileInfo(t.fs().info(), 2, 0, 0, 2);
    EXPECT_EQ(raised([&] { t.fs().select({0xE00E, 0x0B00}); }), 0x6A82);
    // Still E00E, and nothing more is read from the card.
    EXPECT_EQ(t.fs().list(2), std::vector<u16>{});
    t.fs().select({});
    EXPECT_EQ(t.fs().list(2), std::vector<u16>{0xE00E});
    t.fs().select({0x3F00});
    expectFileInfo(t.fs().info(), 2, 0, 0, 2);
}

TEST(GostCatalogue, AFileBringsItsFoldersBack) {
    GostTranscript t;
    withF001(t, "00 40");
    t.fs().select(F001);
    expectFileInfo(t.fs().info(), 1, 64, 0, 2);
    t.fs().select({0xE00E, 0x0B00});
    EXPECT_EQ(t.fs().list(2), std::vector<u16>{0xC001});
    EXPECT_EQ(t.fs().list(1), std::vector<u16>{});
    t.fs().select(C001);
    EXPECT_EQ(t.fs().list(1), std::vector<u16>{0xF001});
    expectFileInfo(t.fs().info(), 2, 0, 0, 2);
}

TEST(GostCatalogue, AttributeValuesAsTheCardStoresThem) {
    struct Case {
        const char* name;
        std::string attributes;
        path selected;
        int selectResult;
        u16 size;
        u8 readAccess;
    } cases[] = {
        {"odd path loses its last byte", attributeRecord(PATH, "00 3F 0E E0 01 00 77") + " 90 00",
         {0xE00E, 0x0001}, NO_ERROR, 0, 0},
        {"one-byte path is no path", attributeRecord(PATH, "00") + " 90 00", {0x0000}, 0x6A82, 0, 0},
        {"size keeps its last two bytes",
         attributeRecord(PATH, "00 3F 01 00") + " " + attributeRecord(SIZE, "01 02 03") + " 90 00",
         {0x0001}, NO_ERROR, 0x0203, 0},
        {"a later size continues the earlier one",
         attributeRecord(PATH, "00 3F 01 00") + " " + attributeRecord(SIZE, "05") + " " +
             attributeRecord(SIZE, "06") + " 90 00",
         {0x0001}, NO_ERROR, 0x0506, 0},
        {"a later path overrides", attributeRecord(PATH, "00 3F 01 00") + " " +
                                       attributeRecord(PATH, "00 3F 02 00") + " 90 00",
         {0x0002}, NO_ERROR, 0, 0},
        {"a data link makes the file read-protected",
         attributeRecord(PATH, "00 3F 01 00") + " " + attributeRecord(LINK, "11 04") + " 90 00",
         {0x0001}, NO_ERROR, 0, 2},
        {"empty values are skipped",
         attributeRecord(PATH, "00 3F 01 00") + " " + attributeRecord(LINK, "") + " " +
             attributeRecord(SIZE, "") + " 90 00",
         {0x0001}, NO_ERROR, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GostTranscript t;
        t.expect(LIST_OBJECTS, objectList({"04 10"})).expect(listAttributes("04 10"), c.attributes);
        EXPECT_EQ(raised([&] { t.fs().select(c.selected); }), c.selectResult);
        if (c.selectResult != NO_ERROR) continue;
        expectFileInfo(t.fs().info(), 1, c.size, c.readAccess, 2);
    }
}

TEST(GostCatalogue, FilesFirstThenFoldersDeepestFirstAndFirstMatchWins) {
    GostTranscript t;
    // Two objects claim one path: the first listed is the one selected.
    t.expect(LIST_OBJECTS, objectList({"04 10", "04 11", "04 12"}))
        .expect(listAttributes("04 10"), fileObject("00 05"))
        .expect(listAttributes("04 11"), attributeRecord(PRIVATE, "01") + " 90 00")
        .expect(listAttributes("04 12"), fileObject("00 07"));
    t.fs().select(F001);
    EXPECT_EQ(t.fs().info().size, 5);
    t.fs().select(C001);
    // A name is listed once per entry that carries it.
    EXPECT_EQ(t.fs().list(1), (std::vector<u16>{0xF001, 0xF001}));
}

TEST(GostCatalogue, AFailedBuildInstallsNothingAndIsTriedAgain) {
    // The first build fails at the second object; the next select reads the whole card
    // again and finds both files, so no container is hidden for the facet's life.
    GostTranscript t;
    t.expect(LIST_OBJECTS, objectList({"04 10", "04 11"}))
        .expect(listAttributes("04 10"), fileObject("00 0C"))
        .expect(listAttributes("04 11"), "6D 05")
        .expect(LIST_OBJECTS, objectList({"04 10", "04 11"}))
        .expect(listAttributes("04 10"), fileObject("00 0C"))
        .expect(listAttributes("04 11"),
                attributeRecord(PATH, "00 3F 0E E0 00 0B 01 C0 02 F0") + " 90 00");
    EXPECT_EQ(raised([&] { t.fs().select(F001); }), 0x6F00);
    EXPECT_EQ(raised([&] { t.fs().select(F001); }), NO_ERROR);
    t.fs().select(C001);
    EXPECT_EQ(t.fs().list(1), (std::vector<u16>{0xF001, 0xF002}));
}

TEST(GostCatalogue, PathsDeeperThanTheFacetMakesAreNotShown) {
    std::string deep = "00 3F";
    for (int i = 0; i < 127; ++i) deep += " 01 00";
    GostTranscript t;
    t.expect(LIST_OBJECTS, objectList({"04 10"})).expect(listAttributes("04 10"),
                                                          attributeRecord(PATH, deep) + " 90 00");
    t.fs().select({});
    EXPECT_EQ(t.fs().list(2), std::vector<u16>{0xE00E});
}

// Nothing is current, so every operation on the current entry is refused before anything is
// sent; a remove used to report success having removed nothing.
TEST(GostSelect, BeforeAnySelectNothingIsCurrent) {
    GostTranscript t;
    EXPECT_EQ(raised([&] { t.fs().info(); }), 0x6900);
    EXPECT_EQ(raised([&] { t.fs().list(1); }), 0x6900);
    EXPECT_EQ(raised([&] { t.fs().remove(); }), 0x6900);
    bytes buffer(1);
    EXPECT_EQ(raised([&] { t.fs().read(buffer, 0); }), 0x6900);
    EXPECT_EQ(raised([&] { t.fs().write(buffer, 0); }), 0x6900);
    EXPECT_EQ(raised([&] { t.fs().create(0x0001, CFileInfo(2, 0, 0, 2)); }), 0x6900);
    EXPECT_TRUE(t.done());
}

TEST(GostSelect, OperationsTheFamilyDoesNotOffer) {
    GostTranscript t;
    EXPECT_EQ(raised([&] { t.fs().selectByName({0x3F00}); }), 0xFACE);
    EXPECT_EQ(raised([&] { t.fs().selectByFID(0x3F00); }), 0xFACE);
    EXPECT_EQ(raised([&] { t.fs().resize(1); }), 0xFACE);
}

TEST(GostList, KindsAndNonFolders) {
    GostTranscript t;
    withF001(t);
    t.fs().select(C001);
    EXPECT_EQ(raised([&] { t.fs().list(3); }), 0xFACE);
    EXPECT_EQ(raised([&] { t.fs().list(0); }), 0xFACE);
    t.fs().select(F001);
    EXPECT_EQ(raised([&] { t.fs().list(1); }), 0x6283);
}

TEST(GostCreate, AFolderLivesInMemoryOnly) {
    GostTranscript t;
    t.expect(LIST_OBJECTS, objectList({}));
    t.fs().select({0xE00E});
    t.fs().create(0x0B00, CFileInfo(2, 0, 0, 2));
    EXPECT_EQ(t.fs().list(2), std::vector<u16>{0x0B00});
    // The parent stays current; the new folder is found from memory.
    expectFileInfo(t.fs().info(), 2, 0, 0, 2);
    t.fs().select({0xE00E, 0x0B00});
    expectFileInfo(t.fs().info(), 2, 0, 0, 2);
    EXPECT_EQ(t.applet.standIn->asked, 0);
}

TEST(GostCreate, RefusalsBeforeAnyCardTraffic) {
    struct Case {
        const char* name;
        u16 fid;
        CFileInfo info;
        u32 free;
        int expected;
    } cases[] = {
        {"reserved 3F00", 0x3F00, CFileInfo(1, 8, 0, 2), 0xFFFF, 0x6900},
        {"reserved 0000", 0x0000, CFileInfo(2, 0, 0, 2), 0xFFFF, 0x6900},
        {"one byte above the largest", 0x0001, CFileInfo(1, 0x4001, 0, 2), 0xFFFFFF, 0x6400},
        {"one byte short of the reserve", 0x0001, CFileInfo(1, 0x4000, 0, 2), 0x5FFF, 0x6400},
        {"an existing name", 0xE00E, CFileInfo(2, 0, 0, 2), 0xFFFF, 0x6A89},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GostTranscript t;
        t.expect(LIST_OBJECTS, objectList({}));
        t.applet.standIn->free = c.free;
        t.fs().select({});
        EXPECT_EQ(raised([&] { t.fs().create(c.fid, c.info); }), c.expected);
    }
}

// The folder stays current when the name is taken: what comes next acts in it, never on the
// object that holds the name.
TEST(GostCreate, AnExistingNameLeavesTheFolderCurrent) {
    GostTranscript t;
    withF001(t);
    t.fs().select(C001);
    EXPECT_EQ(raised([&] { t.fs().create(0xF001, CFileInfo(1, 4, 0, 2)); }), 0x6A89);
    expectFileInfo(t.fs().info(), 2, 0, 0, 2);
    EXPECT_EQ(t.fs().list(1), std::vector<u16>{0xF001});
}

TEST(GostCreate, APlainFileIsOneObjectWithPathContentAndSize) {
    GostTranscript t;
    t.expect(LIST_OBJECTS, objectList({}))
        .expect(NEW_OBJECT, "04 10 90 00")
        .expect(setAttribute("04 10", PATH, "00 3F 0E E0 00 0B"), "90 00")
        .expect(setAttribute("04 10", CONTENT, "00 00 00 00 00 00 00 00"), "90 00")
        .expect("80 13 30 00 0A 04 10 61 01 00 00 00 02 00 08 00", "90 00");
    t.fs().select({0xE00E});
    t.fs().create(0x0B00, CFileInfo(1, 8, 0, 2));
    EXPECT_EQ(t.applet.standIn->asked, 1);
    EXPECT_TRUE(t.done());
    t.fs().select({0xE00E, 0x0B00});
    expectFileInfo(t.fs().info(), 1, 8, 0, 2);
}

TEST(GostCreate, ASizeLimitExactlyMetIsMade) {
    GostTranscript t;
    t.applet.standIn->free = 0x6000;
    t.expect(LIST_OBJECTS, objectList({}))
        .expect(NEW_OBJECT, "04 10 90 00")
        .expect(setAttribute("04 10", PATH, "00 3F 01 00"), "90 00")
        .expect("80 13 30 00 00 40 08 04 10 11 00 00 00 40 00 " + toHex(bytes(0x4000, 0)) + " 00",
                "90 00")
        .expect(setAttribute("04 10", SIZE, "40 00"), "90 00");
    t.fs().select({});
    EXPECT_EQ(raised([&] { t.fs().create(0x0001, CFileInfo(1, 0x4000, 0, 2)); }), NO_ERROR);
}

TEST(GostCreate, AnEmptyFileStoresOneZeroByteAndOtherKindsBecomeEmptyFiles) {
    GostTranscript t;
    t.expect(LIST_OBJECTS, objectList({}))
        .expect(NEW_OBJECT, "04 10 90 00")
        .expect(setAttribute("04 10", PATH, "00 3F 01 00"), "90 00")
        .expect("80 13 30 00 09 04 10 11 00 00 00 00 01 00 00", "90 00")
        .expect(setAttribute("04 10", SIZE, "00 00"), "90 00");
    t.fs().select({});
    t.fs().create(0x0001, CFileInfo(4, 10, 0, 0));
    // No content to hold, so no free-memory question.
    EXPECT_EQ(t.applet.standIn->asked, 0);
    t.fs().select({0x0001});
    expectFileInfo(t.fs().info(), 1, 0, 0, 2);
}

TEST(GostCreate, AReadProtectedFileKeepsItsContentInAPrivateDataObject) {
    GostTranscript t;
    t.expect(LIST_OBJECTS, objectList({}))
        .expect(NEW_OBJECT, "04 10 90 00")
        .expect(NEW_OBJECT, "04 11 90 00")
        .expect(setAttribute("04 10", LINK, "11 04"), "90 00")
        .expect(setAttribute("04 11", PRIVATE, "01"), "90 00")
        .expect(setAttribute("04 10", PATH, "00 3F 01 00"), "90 00")
        .expect(setAttribute("04 11", CONTENT, "00 00 00"), "90 00")
        .expect(setAttribute("04 10", SIZE, "00 03"), "90 00")
        // Reading goes to the data object; a refusal there means no right to read.
        .expect(getContent("04 11"), "6D 12");
    t.fs().select({});
    t.fs().create(0x0001, CFileInfo(1, 3, 2, 2));
    t.fs().select({0x0001});
    expectFileInfo(t.fs().info(), 1, 3, 2, 2);
    bytes buffer(3);
    EXPECT_EQ(raised([&] { t.fs().read(buffer, 0); }), 0x6900);
}

TEST(GostCreate, AFailureAtEachStepRemovesWhatWasMadeAndAddsNoEntry) {
    // The commands of a read-protected create, in order; each may be the one that fails.
    const std::vector<std::pair<std::string, std::string>> steps = {
        {NEW_OBJECT, "04 10 90 00"},
        {NEW_OBJECT, "04 11 90 00"},
        {setAttribute("04 10", LINK, "11 04"), "90 00"},
        {setAttribute("04 11", PRIVATE, "01"), "90 00"},
        {setAttribute("04 10", PATH, "00 3F 01 00"), "90 00"},
        {setAttribute("04 11", CONTENT, "00 00"), "90 00"},
        {setAttribute("04 10", SIZE, "00 02"), "90 00"},
    };
    for (std::size_t failing = 0; failing < steps.size(); ++failing) {
        SCOPED_TRACE(failing);
        GostTranscript t;
        t.expect(LIST_OBJECTS, objectList({}));
        for (std::size_t i = 0; i < failing; ++i) t.expect(steps[i].first, steps[i].second);
        t.expect(steps[failing].first, "6D 06");
        // The objects made so far go again, the data object first.
        if (failing >= 2) t.expect(removeObject("04 11"), "90 00");
        if (failing >= 1) t.expect(removeObject("04 10"), "90 00");
        t.fs().select({});
        EXPECT_EQ(raised([&] { t.fs().create(0x0001, CFileInfo(1, 2, 2, 2)); }), 0x6400);
        EXPECT_TRUE(t.done());
        EXPECT_EQ(raised([&] { t.fs().select({0x0001}); }), 0x6A82);
        t.fs().select({});
        EXPECT_EQ(t.fs().list(1), std::vector<u16>{});
    }
}

TEST(GostCreate, AFailedCleanUpLeavesTheFirstFailureToReport) {
    GostTranscript t;
    t.expect(LIST_OBJECTS, objectList({}))
        .expect(NEW_OBJECT, "04 10 90 00")
        .expect(setAttribute("04 10", PATH, "00 3F 01 00"), "6D 06")
        .expect(removeObject("04 10"), "6D 12");
    t.fs().select({});
    EXPECT_EQ(raised([&] { t.fs().create(0x0001, CFileInfo(1, 2, 0, 2)); }), 0x6400);
}

TEST(GostCreate, AFileObjectLeftWithItsPathKeepsTheNameTaken) {
    // The clean-up after a failed create cannot remove the file object, and the card still
    // lists it. Once its path was sent the object may name the file: the entry stays, with no
    // size confirmed and without the data object that went, so the name is taken until the
    // file is removed. Before the path, the object names nothing and no entry is made.
    for (bool pathSent : {false, true}) {
        SCOPED_TRACE(pathSent ? "after the path" : "before the path");
        GostTranscript t;
        t.expect(LIST_OBJECTS, objectList({}))
            .expect(NEW_OBJECT, "04 10 90 00")
            .expect(NEW_OBJECT, "04 11 90 00");
        if (pathSent) {
            t.expect(setAttribute("04 10", LINK, "11 04"), "90 00")
                .expect(setAttribute("04 11", PRIVATE, "01"), "90 00")
                .expect(setAttribute("04 10", PATH, "00 3F 01 00"), "90 00")
                .expect(setAttribute("04 11", CONTENT, "00 00"), "6D 06");
        } else {
            t.expect(setAttribute("04 10", LINK, "11 04"), "6D 06");
        }
        t.expect(removeObject("04 11"), "90 00")
            .expect(removeObject("04 10"), "6D 05")
            .expect(LIST_OBJECTS, objectList({"04 10"}));
        t.fs().select({});
        EXPECT_EQ(raised([&] { t.fs().create(0x0001, CFileInfo(1, 2, 2, 2)); }), 0x6400);
        EXPECT_TRUE(t.done());
        if (!pathSent) {
            EXPECT_EQ(raised([&] { t.fs().select({0x0001}); }), 0x6A82);
            continue;
        }
        t.fs().select({0x0001});
        expectFileInfo(t.fs().info(), 1, 0, 2, 2);
        t.fs().select({});
        EXPECT_EQ(raised([&] { t.fs().create(0x0001, CFileInfo(1, 2, 2, 2)); }), 0x6A89);
        // Removing the name removes the object that stayed, and no other.
        t.expect(removeObject("04 10"), "90 00");
        t.fs().select({0x0001});
        t.fs().remove();
        EXPECT_TRUE(t.done());
        EXPECT_EQ(raised([&] { t.fs().select({0x0001}); }), 0x6A82);
    }
}

TEST(GostRemove, RootAndFoldersWithChildrenStay) {
    GostTranscript t;
    withF001(t);
    t.fs().select({});
    EXPECT_EQ(raised([&] { t.fs().remove(); }), 0x6900);
    t.fs().select(C001);
    EXPECT_EQ(raised([&] { t.fs().remove(); }), 0x6900);
    t.fs().select({0xE00E, 0x0B00});
    EXPECT_EQ(raised([&] { t.fs().remove(); }), 0x6900);
}

TEST(GostRemove, AnEmptyFolderGoesFromMemory) {
    GostTranscript t;
    t.expect(LIST_OBJECTS, objectList({}));
    t.fs().select({0xE00E});
    t.fs().create(0x0B00, CFileInfo(2, 0, 0, 2));
    t.fs().select({0xE00E, 0x0B00});
    t.fs().remove();
    EXPECT_EQ(raised([&] { t.fs().select({0xE00E, 0x0B00}); }), 0x6A82);
}

TEST(GostRemove, AFileGoesWithItsObjectsAndLeavesNothingCurrent) {
    GostTranscript t;
    t.expect(LIST_OBJECTS, objectList({"04 10"}))
        .expect(listAttributes("04 10"), fileObject("00 0C", "11 04"))
        .expect(removeObject("04 11"), "90 00")
        .expect(removeObject("04 10"), "90 00");
    t.fs().select(F001);
    t.fs().remove();
    // Nothing is current until the next select: a second remove sends nothing.
    EXPECT_EQ(raised([&] { t.fs().info(); }), 0x6900);
    EXPECT_EQ(raised([&] { t.fs().remove(); }), 0x6900);
    EXPECT_TRUE(t.done());
    EXPECT_EQ(raised([&] { t.fs().select(F001); }), 0x6A82);
    t.fs().select(C001);
    EXPECT_EQ(t.fs().list(1), std::vector<u16>{});
}

// Another party removed the file's objects meanwhile: the missing data object counts as
// removed, the missing file object is reported, and the name is free again.
TEST(GostRemove, AFileWhoseObjectsAreGoneIsReportedAndItsNameFreed) {
    GostTranscript t;
    t.expect(LIST_OBJECTS, objectList({"04 10"}))
        .expect(listAttributes("04 10"), fileObject("00 0C", "11 04"))
        .expect(removeObject("04 11"), "6D 12")
        .expect(removeObject("04 10"), "6D 12");
    t.fs().select(F001);
    EXPECT_EQ(raised([&] { t.fs().remove(); }), 0x6A82);
    EXPECT_TRUE(t.done());
    EXPECT_EQ(raised([&] { t.fs().select(F001); }), 0x6A82);
}

TEST(GostForget, TheCatalogueIsReadAgainAndFoldersInMemoryAloneStay) {
    GostTranscript t;
    withF001(t);
    // C002 and its subfolder live in memory alone; C001 holds the stored file.
    t.fs().select({0xE00E, 0x0B00});
    t.fs().create(0xC002, CFileInfo(2, 0, 0, 2));
    t.fs().select({0xE00E, 0x0B00, 0xC002});
    t.fs().create(0x0001, CFileInfo(2, 0, 0, 2));
    t.applet.forgetCard();
    EXPECT_TRUE(t.done());
    // Nothing is current, as on a facet newly made.
    EXPECT_EQ(raised([&] { t.fs().info(); }), 0x6900);
    EXPECT_EQ(raised([&] { t.fs().list(2); }), 0x6900);

    // Another party removed the file meanwhile: its folder does not come back, the folders
    // in memory alone do.
    t.expect(LIST_OBJECTS, objectList({}));
    t.fs().select({0xE00E, 0x0B00});
    EXPECT_EQ(t.fs().list(2), std::vector<u16>{0xC002});
    EXPECT_EQ(raised([&] { t.fs().select(C001); }), 0x6A82);
    t.fs().select({0xE00E, 0x0B00, 0xC002, 0x0001});

    // Forgotten twice before the next reading, they stay all the same; a file that another
    // party stored in C002 brings it back once, after the folders that the card shows.
    t.applet.forgetCard();
    t.applet.forgetCard();
    t.expect(LIST_OBJECTS, objectList({"04 10", "04 12"}))
        .expect(listAttributes("04 10"), fileObject("00 0C"))
        .expect(listAttributes("04 12"),
                attributeRecord(PATH, "00 3F 0E E0 00 0B 02 C0 09 F0") + " " +
                    attributeRecord(SIZE, "00 04") + " 90 00");
    t.fs().select({0xE00E, 0x0B00});
    EXPECT_EQ(t.fs().list(2), (std::vector<u16>{0xC001, 0xC002}));
    t.fs().select({0xE00E, 0x0B00, 0xC002});
    EXPECT_EQ(t.fs().list(1), std::vector<u16>{0xF009});
    EXPECT_EQ(t.fs().list(2), std::vector<u16>{0x0001});
    EXPECT_TRUE(t.done());
}

TEST(GostForget, AFailedReadingKeepsTheFoldersForTheNext) {
    GostTranscript t;
    t.expect(LIST_OBJECTS, objectList({}));
    t.fs().select({0xE00E});
    t.fs().create(0x0B00, CFileInfo(2, 0, 0, 2));
    t.applet.forgetCard();
    t.expect(LIST_OBJECTS, "6D 05");
    EXPECT_EQ(raised([&] { t.fs().select({0xE00E, 0x0B00}); }), 0x6F00);
    t.expect(LIST_OBJECTS, objectList({}));
    t.fs().select({0xE00E, 0x0B00});
    expectFileInfo(t.fs().info(), 2, 0, 0, 2);
    EXPECT_TRUE(t.done());
}

TEST(GostContent, RangesWithinTheRecordedSize) {
    struct Case {
        const char* name;
        std::size_t length;
        u16 offset;
        int readResult;
        int writeResult;
        bool sent;
    } cases[] = {
        {"five at seven", 5, 7, NO_ERROR, NO_ERROR, true},
        {"five at eight", 5, 8, 0x6282, 0x6A84, false},
        {"none at the end", 0, 12, NO_ERROR, NO_ERROR, false},
        {"none past the end", 0, 13, NO_ERROR, NO_ERROR, false},
    };
    const std::string stored = "00 01 02 03 04 05 06 07 08 09 0A 0B";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GostTranscript t;
        withF001(t);
        if (c.sent) {
            t.expect(getContent("04 10"), "04 10 00 00 00 11 00 0C " + stored + " 90 00")
                .expect(getContent("04 10"), "04 10 00 00 00 11 00 0C " + stored + " 90 00")
                .expect(setAttribute("04 10", CONTENT, "00 01 02 03 04 05 06 EE EE EE EE EE"),
                        "90 00");
        }
        t.fs().select(F001);
        bytes buffer(c.length);
        EXPECT_EQ(raised([&] { t.fs().read(buffer, c.offset); }), c.readResult);
        if (c.sent) {
            EXPECT_EQ(buffer, hex("07 08 09 0A 0B"));
        }
        EXPECT_EQ(raised([&] { t.fs().write(bytes(c.length, 0xEE), c.offset); }), c.writeResult);
    }
}

TEST(GostContent, AWriteStoresTheWholeContentAgain) {
    GostTranscript t;
    withF001(t, "00 08");
    t.expect(getContent("04 10"), "04 10 00 00 00 11 00 08 01 02 03 04 05 06 07 08 90 00")
        .expect(setAttribute("04 10", CONTENT, "01 02 AA BB CC 06 07 08"), "90 00");
    t.fs().select(F001);
    t.fs().write(hex("AA BB CC"), 2);
}

TEST(GostContent, StoredContentShorterThanTheRange) {
    GostTranscript t;
    withF001(t);
    t.expect(getContent("04 10"), "04 10 00 00 00 11 00 04 01 02 03 04 90 00")
        .expect(getContent("04 10"), "04 10 00 00 00 11 00 04 01 02 03 04 90 00");
    t.fs().select(F001);
    bytes buffer(5);
    EXPECT_EQ(raised([&] { t.fs().read(buffer, 0); }), 0x6282);
    EXPECT_EQ(raised([&] { t.fs().write(bytes(5, 0), 0); }), 0x6A84);
}

TEST(GostContent, APublicFileNotFoundStaysNotFound) {
    GostTranscript t;
    withF001(t);
    t.expect(getContent("04 10"), "6D 12");
    t.fs().select(F001);
    bytes buffer(1);
    EXPECT_EQ(raised([&] { t.fs().read(buffer, 0); }), 0x6A82);
}

TEST(GostContent, AOneByteDataLinkNamesThatByteOnly) {
    GostTranscript t;
    t.expect(LIST_OBJECTS, objectList({"04 10"}))
        .expect(listAttributes("04 10"), fileObject("00 01", "2A"))
        .expect(getContent("00 2A"), "00 2A 00 00 00 11 00 01 77 90 00");
    t.fs().select(F001);
    bytes buffer(1);
    t.fs().read(buffer, 0);
    EXPECT_EQ(buffer, hex("77"));
}
