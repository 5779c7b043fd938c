// The in-memory facets behave like the card file systems and PINs the library expects, since
// the helper and bridge tests lean on them.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/hex.h"
#include "support/memory_facets.h"
#include "support/raised.h"

using namespace libapdu;
using namespace testing_support;

namespace {

typedef std::vector<std::string> Log;

}  // namespace

TEST(MemoryFS, SelectWalksFromTheRootAndTakesALeading3F00AsTheRoot) {
    MemoryFS fs;
    fs.makeDir({0xE00E, 0x0B00});
    fs.select({0x3F00, 0xE00E, 0x0B00});
    // A leading 3F00 is dropped, so the selection is kept relative to the root; 3F00 alone selects
    // the root.
    EXPECT_EQ(fs.selectedPath(), (path{0xE00E, 0x0B00}));
    fs.select({0x3F00});
    EXPECT_TRUE(fs.selectedPath().empty());
    // A missing element raises 0x6A82.
    EXPECT_EQ(testing_support::raised([&] { fs.select({0xE00E, 0x0C00}); }), 0x6A82);
    // A failed select keeps what was selected before.
    EXPECT_TRUE(fs.hasSelection());
    EXPECT_TRUE(fs.selectedPath().empty());
    // The log shows each path as it was given, 3F00 included.
    EXPECT_EQ(fs.calls(), (Log{"select 3F00 E00E 0B00", "select 3F00", "select E00E 0C00"}));
}

TEST(MemoryFS, APathThroughAFileIsMissing) {
    MemoryFS fs;
    fs.makeFile({0xE00E, 0xF001}, hex("01"));
    // A file holds no children, so a path through it is not found.
    EXPECT_EQ(testing_support::raised([&] { fs.select({0xE00E, 0xF001, 0x0001}); }), 0x6A82);
}

TEST(MemoryFS, NothingSelectedRefusesEveryOperation) {
    MemoryFS fs;
    bytes buffer(1);
    // Before any select, every operation raises 0x6986.
    EXPECT_EQ(testing_support::raised([&] { fs.info(); }), 0x6986);
    EXPECT_EQ(testing_support::raised([&] { fs.create(1, CFileInfo(1, 1, 0, 0)); }), 0x6986);
    EXPECT_EQ(testing_support::raised([&] { fs.list(1); }), 0x6986);
    EXPECT_EQ(testing_support::raised([&] { fs.read(buffer, 0); }), 0x6986);
    EXPECT_EQ(testing_support::raised([&] { fs.write(buffer, 0); }), 0x6986);
    EXPECT_EQ(testing_support::raised([&] { fs.remove(); }), 0x6986);
}

TEST(MemoryFS, CreateKeepsTheDescriptorAndRefusesAnExistingFid) {
    MemoryFS fs;
    fs.select({});
    // A create works under the selected directory and leaves the selection where it was, so both
    // entries go into the root.
    fs.create(0xE00E, CFileInfo(2, 0, 0, 2));
    fs.create(0xF001, CFileInfo(1, 5, 2, 2));
    const CFileInfo dir = fs.infoOf({0xE00E});
    EXPECT_EQ((std::vector<int>{dir.type, dir.size, dir.readAccess, dir.writeAccess}),
              (std::vector<int>{2, 0, 0, 2}));
    // A new file is filled with zeros up to its size.
    EXPECT_EQ(fs.content({0xF001}), bytes(5, 0));
    // An FID already present raises 0x6A89, and the refused create is still logged.
    EXPECT_EQ(testing_support::raised([&] { fs.create(0xF001, CFileInfo(1, 1, 0, 0)); }), 0x6A89);
    EXPECT_EQ(fs.calls(), (Log{"select", "create E00E type=2 size=0 read=00 write=02",
                               "create F001 type=1 size=5 read=02 write=02",
                               "create F001 type=1 size=1 read=00 write=00"}));
}

TEST(MemoryFS, CreateInsideAFileIsRefused) {
    MemoryFS fs;
    fs.makeFile({0xF001}, hex("00"));
    fs.select({0xF001});
    // A create with a file selected raises 0x6981.
    EXPECT_EQ(testing_support::raised([&] { fs.create(1, CFileInfo(1, 1, 0, 0)); }), 0x6981);
}

TEST(MemoryFS, SpaceLimitCountsFileBytes) {
    MemoryFS fs;
    fs.makeFile({0xF001}, bytes(10));
    fs.setSpaceLimit(16);
    fs.select({});
    // The 10 existing bytes plus 6 reach the limit of 16 exactly. The directory takes no space,
    // and one more file byte raises 0x6A84.
    fs.create(0xF002, CFileInfo(1, 6, 0, 0));
    fs.create(0xE00E, CFileInfo(2, 0, 0, 0));
    EXPECT_EQ(testing_support::raised([&] { fs.create(0xF003, CFileInfo(1, 1, 0, 0)); }), 0x6A84);
    EXPECT_FALSE(fs.exists({0xF003}));
    EXPECT_EQ(fs.spaceUsed(), 16u);
}

TEST(MemoryFS, ListGivesFilesOrDirectoriesInCreationOrder) {
    MemoryFS fs;
    fs.makeDir({0x00AB});
    fs.makeFile({0xF001}, {});
    fs.makeDir({0x0001});
    fs.makeFile({0xF000}, {});
    fs.select({});
    // Entries come in creation order, not FID order. Kind 3 raises 0xFACE, and a listing with a
    // file selected raises 0x6283.
    EXPECT_EQ(fs.list(2), (std::vector<u16>{0x00AB, 0x0001}));
    EXPECT_EQ(fs.list(1), (std::vector<u16>{0xF001, 0xF000}));
    EXPECT_EQ(testing_support::raised([&] { fs.list(3); }), 0xFACE);
    fs.select({0xF001});
    EXPECT_EQ(testing_support::raised([&] { fs.list(1); }), 0x6283);
}

TEST(MemoryFS, ReadAndWriteStayInsideTheFile) {
    MemoryFS fs;
    fs.makeFile({0xF001}, hex("00 01 02 03"));
    fs.select({0xF001});
    bytes buffer(2);
    // read fills the whole buffer from the offset: two bytes from offset 2.
    fs.read(buffer, 2);
    EXPECT_EQ(buffer, hex("02 03"));
    bytes tooLong(3, 0xEE);
    // 2 + 3 passes the end of a four-byte file, so 0x6282 is raised and the buffer is left
    // untouched.
    EXPECT_EQ(testing_support::raised([&] { fs.read(tooLong, 2); }), 0x6282);
    EXPECT_EQ(tooLong, bytes(3, 0xEE));
    fs.write(hex("AA BB"), 1);
    EXPECT_EQ(fs.content({0xF001}), hex("00 AA BB 03"));
    // Writes never grow a file: 3 + 2 > 4 raises 0x6A84 and leaves the content as it was.
    EXPECT_EQ(testing_support::raised([&] { fs.write(hex("01 02"), 3); }), 0x6A84);
    EXPECT_EQ(fs.content({0xF001}), hex("00 AA BB 03"));
    EXPECT_EQ(fs.info().size, 4);
    fs.select({});
    // Reading with a directory selected raises 0x6981.
    EXPECT_EQ(testing_support::raised([&] { fs.read(buffer, 0); }), 0x6981);
    EXPECT_EQ(fs.calls(),
              (Log{"select F001", "read offset=2 length=2", "read offset=2 length=3",
                   "write offset=1 data=AABB", "write offset=3 data=0102", "info", "select",
                   "read offset=0 length=2"}));
}

TEST(MemoryFS, RemoveTakesTheSubtreeAndLeavesNothingSelected) {
    MemoryFS fs;
    fs.makeFile({0xE00E, 0x0B00, 0xF001}, hex("01"));
    fs.makeFile({0xE00E, 0xF002}, hex("02"));
    fs.select({0xE00E, 0x0B00});
    // The remove takes the subtree below and clears the selection, so a second remove raises
    // 0x6986; removing the root itself is refused with 0x6985.
    fs.remove();
    EXPECT_FALSE(fs.exists({0xE00E, 0x0B00}));
    EXPECT_TRUE(fs.exists({0xE00E, 0xF002}));
    EXPECT_FALSE(fs.hasSelection());
    EXPECT_EQ(testing_support::raised([&] { fs.remove(); }), 0x6986);
    fs.select({0x3F00});
    EXPECT_EQ(testing_support::raised([&] { fs.remove(); }), 0x6985);
}

TEST(MemoryFS, MarkedCallsFailAfterBeingLogged) {
    MemoryFS fs;
    fs.makeDir({0xE00E});
    fs.select({});
    // The number counts the calls made after the mark, from 1. The select below is the first, so
    // the repeated select is the second and the info the third. Each marked call is logged, then
    // fails once, and the next info passes.
    fs.failCall(2, 0x6A84);
    fs.failCallWith(3, [] { throw 0; });
    fs.select({0xE00E});
    EXPECT_EQ(testing_support::raised([&] { fs.select({0xE00E}); }), 0x6A84);
    EXPECT_THROW(fs.info(), int);
    EXPECT_EQ(fs.info().type, 2);
    EXPECT_EQ(fs.calls(), (Log{"select", "select E00E", "select E00E", "info", "info"}));
}

TEST(MemoryFS, SetupRefusesImpossibleShapes) {
    MemoryFS fs;
    fs.makeFile({0xF001}, {});
    // Setup throws std::logic_error for shapes a card could not have and std::out_of_range for a
    // missing path; none of it is logged.
    EXPECT_THROW(fs.makeDir({0xF001}), std::logic_error);
    EXPECT_THROW(fs.makeFile({0xF001, 0x0001}, {}), std::logic_error);
    EXPECT_THROW(fs.makeFile({0x3F00}, {}), std::logic_error);
    EXPECT_THROW(fs.infoOf({0x0404}), std::out_of_range);
    EXPECT_TRUE(fs.calls().empty());
}

TEST(MemoryPin, LoginCountsTriesAndBlocks) {
    MemoryPin pin;
    pin.setTries(2, 2);
    // A login with no PIN selected raises 0x6986.
    EXPECT_EQ(testing_support::raised([&] { pin.login(hex("31323334")); }), 0x6986);
    pin.select(pin.pathUser());
    // A wrong PIN raises 0x6300 and spends a try (2 down to 1); the right one verifies and
    // restores both tries.
    EXPECT_EQ(testing_support::raised([&] { pin.login(hex("30303030")); }), 0x6300);
    EXPECT_EQ(pin.triesLeft(), 1);
    pin.login(hex("31323334"));
    EXPECT_TRUE(pin.verified());
    EXPECT_EQ(pin.triesLeft(), 2);
    EXPECT_EQ(testing_support::raised([&] { pin.login(hex("30")); }), 0x6300);
    EXPECT_FALSE(pin.verified());
    // A wrong login also drops the verification, and with no tries left even the right PIN raises
    // 0x6983.
    EXPECT_EQ(testing_support::raised([&] { pin.login(hex("30")); }), 0x6300);
    EXPECT_EQ(testing_support::raised([&] { pin.login(hex("31323334")); }), 0x6983);
    EXPECT_EQ(pin.info().triesLeft, 0);
}

TEST(MemoryPin, ChangeNeedsALoginAndLogsEveryCall) {
    MemoryPin pin;
    pin.setUserPath({0x1234, 0x0A02});
    EXPECT_EQ(pin.encoding(), 3);
    // Only the configured user path selects; any other path raises 0x6A88.
    EXPECT_EQ(testing_support::raised([&] { pin.select({0x3F00, 0x0002}); }), 0x6A88);
    pin.select({0x1234, 0x0A02});
    // A change before a login raises 0x6982; after a login, pin() gives the new value.
    EXPECT_EQ(testing_support::raised([&] { pin.change(hex("35")); }), 0x6982);
    pin.login(hex("31323334"));
    pin.change(hex("3536"));
    EXPECT_EQ(pin.pin(), hex("3536"));
    pin.logout();
    EXPECT_FALSE(pin.verified());
    // Every call is logged, the encoding query and the refused change included.
    EXPECT_EQ(pin.calls(), (Log{"encoding", "select 3F00 0002", "select 1234 0A02", "change 35",
                                "login 31323334", "change 3536", "logout"}));
}

TEST(MemoryInfo, AnswersTheSelectorsItWasGiven) {
    MemoryInfo info;
    info.setId(2, hex("00 1F A0"));
    info.setVersion(0, hex("01 02"));
    EXPECT_EQ(info.id(2), hex("00 1F A0"));
    EXPECT_EQ(info.version(0), hex("01 02"));
    // Only selectors given a value answer; any other raises 0x6B00.
    EXPECT_EQ(testing_support::raised([&] { info.id(1); }), 0x6B00);
    EXPECT_EQ(info.calls(), (Log{"id 2", "version 0", "id 1"}));
}

TEST(MemoryApplet, InstallsTheMemoryFacetsAndKeepsTheOtherDefaults) {
    MemoryApplet applet;
    EXPECT_EQ(applet.sender(), nullptr);
    const CAdapter adapter = AppletToAdapter(&applet);
    EXPECT_EQ(adapter.fs, &applet.memoryFs());
    EXPECT_EQ(adapter.pin, &applet.memoryPin());
    EXPECT_EQ(adapter.info, &applet.memoryInfo());
    // Facets the applet does not replace keep the default stubs, which raise 0xFACE.
    EXPECT_EQ(testing_support::raised([&] { adapter.label->read(); }), 0xFACE);
    EXPECT_EQ(testing_support::raised([&] { applet.pack()->keyClear(); }), 0xFACE);
}
