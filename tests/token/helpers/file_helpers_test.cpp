// Multi-step file operations, checked call by call against an in-memory file system and PIN.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "libapdu.helper.h"
#include "support/hex.h"
#include "support/memory_facets.h"
#include "support/raised.h"

using namespace libapdu;
using namespace testing_support;

namespace {

// The facet calls in order, as the memory facets log them.
typedef std::vector<std::string> Log;

// Descriptors are compared by these four fields, in the order type, size, read access, write
// access.
std::vector<int> fields(const CFileInfo& info) {
    return {info.type, info.size, info.readAccess, info.writeAccess};
}

class FileHelpers : public ::testing::Test {
protected:
    // The adapter holds the addresses of the fixture's own facets, so it is valid only while the
    // fixture lives.
    FileHelpers() {
        adapter.fs = &fs;
        adapter.pin = &pin;
    }

    MemoryFS fs;
    MemoryPin pin;
    CAdapter adapter;
};

const path CONTAINERS{0xE00E, 0x0B00};
const path KEY_FILE{0xE00E, 0x0B00, 0x0C0D, 0xF001};
// A directory (type 2) of size 0, readable without a reference and written under reference 02.
const CFileInfo DIR_INFO(2, 0, 0, 2);

}  // namespace

// ---------------------------------------------------------------------------------------
// FileCreatePath

TEST_F(FileHelpers, CreatePathFindsTheLongestExistingPrefixThenCreatesBelowIt) {
    fs.makeDir(CONTAINERS);
    FileCreatePath(adapter, KEY_FILE, DIR_INFO);
    // The walk up selects the full path, then ever shorter prefixes until one exists. That prefix
    // is selected again, and each missing element is created, then selected before the next is
    // created below it.
    EXPECT_EQ(fs.calls(), (Log{"select E00E 0B00 0C0D F001", "select E00E 0B00 0C0D",
                               "select E00E 0B00", "select E00E 0B00",
                               "create 0C0D type=2 size=0 read=00 write=02",
                               "select E00E 0B00 0C0D",
                               "create F001 type=2 size=0 read=00 write=02"}));
    // Every element created gets the same descriptor, the last one included.
    EXPECT_EQ(fields(fs.infoOf(KEY_FILE)), fields(DIR_INFO));
    EXPECT_TRUE(pin.calls().empty());
}

TEST_F(FileHelpers, CreatePathOfAnExistingPathSelectsOnce) {
    fs.makeDir(KEY_FILE);
    FileCreatePath(adapter, KEY_FILE, DIR_INFO);
    // When the full path selects, no prefix is tried and nothing is created.
    EXPECT_EQ(fs.calls(), (Log{"select E00E 0B00 0C0D F001"}));
}

TEST_F(FileHelpers, CreatePathFallsBackToTheRootAndCreatesEveryElement) {
    FileCreatePath(adapter, CONTAINERS, CFileInfo(2, 0, 0, 0));
    // With no element present the walk reaches the empty path, the root, and creates both elements
    // from there.
    EXPECT_EQ(fs.calls(), (Log{"select E00E 0B00", "select E00E", "select", "select",
                               "create E00E type=2 size=0 read=00 write=00", "select E00E",
                               "create 0B00 type=2 size=0 read=00 write=00"}));
    EXPECT_TRUE(fs.exists(CONTAINERS));
}

TEST_F(FileHelpers, CreatePathGivesTheLastSelectsExceptionWhenNothingCanBeSelected) {
    // failCall numbers calls from 1; here all three selects, the root's included, answer not
    // found.
    fs.failCall(1, 0x6A82);
    fs.failCall(2, 0x6A82);
    fs.failCall(3, 0x6A82);
    EXPECT_EQ(testing_support::raised([&] { FileCreatePath(adapter, CONTAINERS, DIR_INFO); }), 0x6A82);
    // Only the root select's 0x6A82 comes out, and nothing is created.
    EXPECT_EQ(fs.calls(), (Log{"select E00E 0B00", "select E00E", "select"}));
}

// Only the card's "not found" makes an element one to create: a select that failed otherwise
// tells nothing of what is there, and a create could meet it.
TEST_F(FileHelpers, CreatePathCreatesNothingBelowASelectThatFailedOtherwise) {
    for (libapdu::u16 code : {0x6A83, 0x6F00, 0x6581}) {
        SCOPED_TRACE(code);
        fs.clearCalls();
        fs.failCall(1, 0x6A82);
        // The second select fails with a code other than 0x6A82, so that code comes out and no
        // shorter prefix is tried.
        fs.failCall(2, code);
        EXPECT_EQ(testing_support::raised([&] { FileCreatePath(adapter, CONTAINERS, DIR_INFO); }),
                  code);
        EXPECT_EQ(fs.calls(), (Log{"select E00E 0B00", "select E00E"}));
    }
}

TEST_F(FileHelpers, CreatePathStopsAtOnceOnAFailureThatIsNoCardException) {
    fs.failCall(1, 0x6A82);
    // A throw that is not a card error goes straight out, with no further select.
    fs.failCallWith(2, [] { throw 0; });
    EXPECT_THROW(FileCreatePath(adapter, CONTAINERS, DIR_INFO), int);
    EXPECT_EQ(fs.calls(), (Log{"select E00E 0B00", "select E00E"}));
}

TEST_F(FileHelpers, CreatePathPassesOnAFailedCreateAndKeepsWhatWasMade) {
    // Call 7 is the create of 0B00, after the four selects, the create of E00E and the select of
    // E00E; E00E stays created.
    fs.failCall(7, 0x6A84);
    EXPECT_EQ(testing_support::raised([&] { FileCreatePath(adapter, CONTAINERS, DIR_INFO); }), 0x6A84);
    EXPECT_TRUE(fs.exists({0xE00E}));
    EXPECT_FALSE(fs.exists(CONTAINERS));
    EXPECT_EQ(fs.calls().back(), "create 0B00 type=2 size=0 read=00 write=02");
}

// ---------------------------------------------------------------------------------------
// Descriptors and the PIN reference

TEST(PinExtractAccess, TakesTheLowByteOfTheLastFid) {
    EXPECT_EQ(PinExtractAccess({0x0002}), 0x02);
    // 0x1281 gives 0x81; an empty path has no last FID and raises 0x6B00.
    EXPECT_EQ(PinExtractAccess({0x3F00, 0x1281}), 0x81);
    EXPECT_EQ(testing_support::raised([] { PinExtractAccess({}); }), 0x6B00);
}

TEST_F(FileHelpers, DescriptorsCarryTheUserPinReference) {
    struct Case {
        std::function<CFileInfo(CAdapter)> make;
        std::vector<int> expected;
    };
    // A file descriptor is type 1 with the given size, readable under the user reference only when
    // the flag is true and always written under it. A directory is type 2 with size 0. Each build
    // asks the PIN facet once for the user path.
    const std::vector<Case> cases = {
        {[](CAdapter a) { return FileMakeFileInfo(a, 100, false); }, {1, 100, 0, 2}},
        {[](CAdapter a) { return FileMakeFileInfo(a, 100, true); }, {1, 100, 2, 2}},
        {[](CAdapter a) { return FileMakeDirInfo(a); }, {2, 0, 0, 2}},
    };
    for (const Case& c : cases) {
        pin.clearCalls();
        EXPECT_EQ(fields(c.make(adapter)), c.expected);
        EXPECT_EQ(pin.calls(), (Log{"pathUser"}));
    }
    pin.setUserPath({0x3F00, 0x0A85});
    // The reference follows the user path: its last FID, 0x0A85, gives 0x85 for both access bytes.
    EXPECT_EQ(fields(FileMakeFileInfo(adapter, 7, true)), (std::vector<int>{1, 7, 0x85, 0x85}));
    pin.setUserPath({});
    // An empty user path raises 0x6B00 before the file system is used.
    EXPECT_EQ(testing_support::raised([&] { FileMakeDirInfo(adapter); }), 0x6B00);
    EXPECT_TRUE(fs.calls().empty());
}

// ---------------------------------------------------------------------------------------
// FileRead and FileCreateAndWrite

TEST_F(FileHelpers, ReadGivesTheWholeSelectedFile) {
    fs.makeFile({0xF001}, hex("01 02 03"));
    fs.makeFile({0xF002}, {});
    fs.select({0xF001});
    // The read asks info for the size, then reads that many bytes from offset 0; an empty file
    // still gets a read of length 0.
    EXPECT_EQ(FileRead(adapter), hex("01 02 03"));
    fs.select({0xF002});
    EXPECT_EQ(FileRead(adapter), bytes());
    EXPECT_EQ(fs.calls(), (Log{"select F001", "info", "read offset=0 length=3", "select F002",
                               "info", "read offset=0 length=0"}));
}

TEST_F(FileHelpers, CreateAndWriteMakesTheFileUnderItsParentAndFillsIt) {
    fs.makeDir({0xE00E});
    FileCreateAndWrite(adapter, {0xE00E, 0xF001}, CFileInfo(1, 4, 2, 2), hex("0A 0B"));
    // The parent is selected, the file created, the full path selected and the data written at
    // offset 0.
    EXPECT_EQ(fs.calls(), (Log{"select E00E", "create F001 type=1 size=4 read=02 write=02",
                               "select E00E F001", "write offset=0 data=0A0B"}));
    // Data shorter than the size leaves the rest of the file zero: 2 bytes written into 4.
    EXPECT_EQ(fs.content({0xE00E, 0xF001}), hex("0A 0B 00 00"));
}

TEST_F(FileHelpers, CreateAndWriteOfAOneElementPathWorksInTheRoot) {
    FileCreateAndWrite(adapter, {0xF001}, CFileInfo(1, 1, 0, 0), hex("FF"));
    // A one-element path has the root as its parent, selected with the empty path.
    EXPECT_EQ(fs.calls(), (Log{"select", "create F001 type=1 size=1 read=00 write=00",
                               "select F001", "write offset=0 data=FF"}));
}

TEST_F(FileHelpers, CreateAndWriteRefusesAnEmptyPathBeforeTouchingTheCard) {
    EXPECT_EQ(testing_support::raised([&] { FileCreateAndWrite(adapter, {}, CFileInfo(1, 1, 0, 0), hex("FF")); }),
              0x6B00);
    EXPECT_TRUE(fs.calls().empty());
}

TEST(FileCreateAndWrite, TellsHowFarTheCreateCameWhenAStepRaises) {
    struct Case {
        const char* failing;
        std::size_t call;
        FileCreation creation;
    };
    const std::vector<Case> cases = {
        {"select E00E", 1, FileCreation::NotTried},
        {"create F001 type=1 size=1 read=00 write=00", 2, FileCreation::Unconfirmed},
        {"select E00E F001", 3, FileCreation::Confirmed},
        {"write offset=0 data=FF", 4, FileCreation::Confirmed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        MemoryFS fs;
        MemoryPin pin;
        CAdapter adapter;
        adapter.fs = &fs;
        adapter.pin = &pin;
        fs.makeDir({0xE00E});
        fs.failCall(c.call, 0x6F00);
        // It starts as Confirmed so that each case shows the helper setting it: NotTried when the
        // parent's select fails, Unconfirmed when the create raises, Confirmed once the create has
        // returned.
        FileCreation creation = FileCreation::Confirmed;
        EXPECT_EQ(raised([&] {
                      FileCreateAndWrite(adapter, {0xE00E, 0xF001}, CFileInfo(1, 1, 0, 0),
                                         hex("FF"), creation);
                  }),
                  0x6F00);
        // The helper stops at the failing call, so that call is the last one logged.
        ASSERT_EQ(fs.calls().size(), c.call);
        EXPECT_EQ(fs.calls().back(), c.failing);
        EXPECT_EQ(creation, c.creation);
    }
}

// ---------------------------------------------------------------------------------------
// FileDeletePath

TEST_F(FileHelpers, DeleteOfAFileRemovesJustThatFile) {
    fs.makeFile({0xE00E, 0xF001}, hex("01"));
    fs.makeFile({0xE00E, 0xF002}, hex("02"));
    FileDeletePath(adapter, {0xE00E, 0xF001});
    // A file (type 1) is removed after one info and no listing.
    EXPECT_EQ(fs.calls(), (Log{"select E00E F001", "info", "remove"}));
    EXPECT_EQ(fs.children({0xE00E}, 1), (std::vector<u16>{0xF002}));
}

TEST_F(FileHelpers, DeleteOfADirectoryGoesFilesFirstThenSubdirectoriesThenItself) {
    fs.makeFile({0xE00E, 0xF001}, hex("01"));
    fs.makeFile({0xE00E, 0x0B00, 0xF003}, hex("03"));
    fs.makeFile({0xE00E, 0xF002}, hex("02"));
    fs.makeFile({0xF009}, hex("09"));
    FileDeletePath(adapter, {0xE00E});
    // A directory lists its files (kind 1), then its subdirectories (kind 2), removes each file
    // and deletes each subdirectory the same way. It then selects itself again, because the
    // selection moved to its children, and removes itself.
    EXPECT_EQ(fs.calls(), (Log{"select E00E", "info", "list 1", "list 2", "select E00E F001",
                               "remove", "select E00E F002", "remove", "select E00E 0B00",
                               "info", "list 1", "list 2", "select E00E 0B00 F003", "remove",
                               "select E00E 0B00", "remove", "select E00E", "remove"}));
    EXPECT_FALSE(fs.exists({0xE00E}));
    EXPECT_TRUE(fs.exists({0xF009}));
}

TEST_F(FileHelpers, DeleteTreatsAnythingButAFileAsADirectory) {
    fs.select({});
    fs.create(0xF001, CFileInfo(4, 8, 0, 0));
    fs.clearCalls();
    // Type 4 is taken as a directory, so it is listed; the listing raises 0x6283 and nothing is
    // removed.
    EXPECT_EQ(testing_support::raised([&] { FileDeletePath(adapter, {0xF001}); }), 0x6283);
    EXPECT_EQ(fs.calls(), (Log{"select F001", "info", "list 1"}));
    EXPECT_TRUE(fs.exists({0xF001}));
}

TEST_F(FileHelpers, DeleteGoesSixtyFourLevelsDeepAndNoFurther) {
    path deepest;
    // 65 elements, so deleting from the first goes 64 levels below it.
    for (u16 level = 0; level <= 64; ++level) deepest.push_back(static_cast<u16>(0x1000 + level));
    fs.makeDir(deepest);
    FileDeletePath(adapter, {deepest.front()});
    EXPECT_FALSE(fs.exists({deepest.front()}));

    // One level more is refused with 0x6281. Directories go only after their subtrees, so the cut
    // comes before any remove and the whole tree stays.
    deepest.push_back(0x2000);
    fs.makeDir(deepest);
    EXPECT_EQ(testing_support::raised([&] { FileDeletePath(adapter, {deepest.front()}); }), 0x6281);
    EXPECT_TRUE(fs.exists({deepest.front()}));
}

namespace {

// A card whose every directory lists itself as its own subdirectory.
class SelfListingFS : public IAppFS {
public:
    // Selects anything, reports every entry as a directory and lists 0001 below each, so the tree
    // never ends.
    void select(path) override {}
    CFileInfo info() override { return CFileInfo(2, 0, 0, 0); }
    std::vector<u16> list(u8 kind) override {
        return kind == 2 ? std::vector<u16>{0x0001} : std::vector<u16>{};
    }
    void remove() override { ADD_FAILURE() << "nothing should be removed"; }
};

}  // namespace

TEST(FileDeletePath, ACardThatNeverEndsItsTreeIsCutOff) {
    SelfListingFS fs;
    CAdapter adapter;
    adapter.fs = &fs;
    // The depth limit ends the walk with 0x6281 before any remove.
    EXPECT_EQ(testing_support::raised([&] { FileDeletePath(adapter, {0x0001}); }), 0x6281);
}

// ---------------------------------------------------------------------------------------

TEST(FileHelpersWithoutFacets, EveryHelperAnswersFace) {
    // A default adapter's facets raise 0xFACE, and each helper reaches one of them first.
    const CAdapter stubs;
    const std::vector<std::function<void()>> calls = {
        [&] { FileMakeDirInfo(stubs); },
        [&] { FileMakeFileInfo(stubs, 1, true); },
        [&] { FileRead(stubs); },
        [&] { FileCreatePath(stubs, CONTAINERS, DIR_INFO); },
        [&] { FileCreateAndWrite(stubs, CONTAINERS, DIR_INFO, hex("00")); },
        [&] { FileDeletePath(stubs, CONTAINERS); },
    };
    for (std::size_t i = 0; i < calls.size(); ++i)
        EXPECT_EQ(testing_support::raised(calls[i]), 0xFACE) << "helper " << i;
}
