// The DataStore label layout against transcripts: the tree read from object labels, the
// objects it stores and rewrites, and its refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "appfs/fs_datastore.h"
#include "applet_datastore.h"
#include "datastore_script.h"
#include "support/raised.h"
#include "support/scripted_sender.h"

using namespace libapdu;
using namespace datastore_script;
using namespace testing_support;

namespace {

const path CONTAINER = {0xE00E, 0x0B00, 0xCC00};
const path FILE_F002 = {0xE00E, 0x0B00, 0xCC00, 0xF002};

// Root 1, E00E 2, 0B00 3, CC00 5 and file F002 (handle 6, 80 bytes, private) below it.
const std::initializer_list<Record> TREE = {
    {1, 0x3F3F, 0, 0}, {2, 0x01EE, 0, 0}, {3, 0x020B, 0, 0}, {5, 0x03C0, 0, 0}, {6, 0x05F2, 1, 80},
};

struct Label : Transcript {
    IAppFS& fs = *applet.fs();

    // The first select reads the store.
    void load(std::initializer_list<Record> list) { expectStore(list); }
    // memoryFree without an application manager, from a 34-byte status record.
    void freeMemory(u32 free) {
        bytes record(34, 0);
        for (int i = 0; i < 4; ++i) record[30 + i] = static_cast<u8>(free >> (24 - 8 * i));
        card.expect(SELECT_MANAGER, "6A 82").expect(STATUS, toHex(join({record, hex("90 00")})));
    }
};

}  // namespace

TEST(DataStoreLabelLayout, ABlankStoreHasARootInMemoryUntilTheFirstCreate) {
    Label t;
    t.load({});
    t.fs.select({0x3F00});
    EXPECT_TRUE(same(t.fs.info(), CFileInfo(2, 0, 0, 1)));
    t.fs.select({});
    EXPECT_TRUE(t.fs.list(1).empty());
    EXPECT_TRUE(t.fs.list(2).empty());
    // A FID without a key byte is refused before even the root is stored.
    EXPECT_EQ(raised([&] { t.fs.create(0x5000, CFileInfo(2, 0, 0, 0)); }), 0x6B00);

    t.card.expect(openBuffer(0), OK)
        .expect(commitNew(0, 0x3F3F), handleAnswer(1))
        .expect(openBuffer(0), OK)
        .expect(commitNew(0, 0x01EE), handleAnswer(2));
    t.fs.create(0xE00E, CFileInfo(2, 0, 0, 0));
    EXPECT_EQ(t.fs.list(2), std::vector<u16>{0xE00E});
    t.fs.select({0xE00E});
    EXPECT_TRUE(same(t.fs.info(), CFileInfo(2, 0, 0, 0)));

    // The root is stored now: the next object below it costs its own two commands only.
    t.fs.select({0x3F00});
    t.card.expect(openBuffer(0), OK).expect(commitNew(0, 0x01A9), handleAnswer(3));
    t.fs.create(0x0001, CFileInfo(2, 0, 0, 0));
}

TEST(DataStoreLabelLayout, PathsFollowTheLabels) {
    Label t;
    t.load({{1, 0x3F3F, 0, 0}, {2, 0x01EE, 0, 0}, {3, 0x020B, 0, 0}, {5, 0x03C0, 0, 0},
            {6, 0x05F2, 1, 80}, {7, 0x0599, 0, 10}, {8, 0x05AF, 0, 12}});
    t.fs.select({0xE00E, 0x0B00});
    const CFileInfo relative = t.fs.info();
    t.fs.select({0x3F00, 0xE00E, 0x0B00});
    EXPECT_TRUE(same(t.fs.info(), relative));
    t.fs.select(CONTAINER);
    // Key 99 is in no table: that object is invisible. Keys A9 and AF both read as 0001.
    EXPECT_EQ(t.fs.list(1), (std::vector<u16>{0xF002, 0x0001}));
    EXPECT_TRUE(t.fs.list(2).empty());
    EXPECT_EQ(raised([&] { t.fs.list(3); }), 0xFACE);
    t.fs.select(FILE_F002);
    EXPECT_TRUE(same(t.fs.info(), CFileInfo(1, 80, 1, 1)));
    EXPECT_EQ(raised([&] { t.fs.list(1); }), 0x6283);
}

TEST(DataStoreLabelLayout, ChildrenListedBeforeTheirParentsFindThem) {
    // Reused handles put objects out of tree order: F002 (2) under CC00 (5) under 0B00 (1)
    // under E00E (4) under the root (3).
    Label t;
    t.load({{1, 0x040B, 0, 0}, {2, 0x05F2, 0, 16}, {3, 0x3F3F, 0, 0}, {4, 0x03EE, 0, 0},
            {5, 0x01C0, 0, 0}});
    t.fs.select(FILE_F002);
    EXPECT_TRUE(same(t.fs.info(), CFileInfo(1, 16, 0, 1)));
    t.fs.select({0xE00E, 0x0B00});
    EXPECT_EQ(t.fs.list(2), std::vector<u16>{0xCC00});
}

TEST(DataStoreLabelLayout, ChainsThatLoopOrEndNowhereStayUnplaced) {
    Label t;
    t.load({{1, 0x3F3F, 0, 0},
            {6, 0x06C1, 0, 0},    // its own parent
            {7, 0x08C2, 0, 0},    // 7 and 8 are each other's parent
            {8, 0x07C3, 0, 0},
            {9, 0x40C4, 0, 0},    // parent 0x40 does not exist
            {10, 0x3F3F, 0, 0},   // a second root-labelled object
            {11, 0x0AC5, 0, 0}}); // below the second root
    t.fs.select({0x3F00});
    EXPECT_TRUE(t.fs.list(2).empty());
    for (u16 fid : {0xCC01, 0xCC02, 0xCC03, 0xCC04, 0xCC05})
        EXPECT_EQ(raised([&] { t.fs.select({fid}); }), 0x6A82) << fid;
}

TEST(DataStoreLabelLayout, AStoreWithoutARootObjectHasNoRoot) {
    Label t;
    t.load({{2, 0x01EE, 0, 0}});
    EXPECT_EQ(raised([&] { t.fs.select({0x3F00}); }), 0x6A82);
}

TEST(DataStoreLabelLayout, ReadingAgainAfterAFailedReadingStartsAfresh) {
    Label t;
    t.card.expect(enumerate(0), records({{1, 0x3F3F, 0, 0}, {2, 0x01EE, 0, 0}}))
        .expect(enumerate(3), "00 03 03 0B 00 00 90 00");  // a record cut short
    EXPECT_EQ(raised([&] { t.fs.select({}); }), 0x6281);
    t.load({{1, 0x3F3F, 0, 0}, {2, 0x01EE, 0, 0}});
    t.fs.select({});
    EXPECT_EQ(t.fs.list(2), std::vector<u16>{0xE00E});
}

TEST(DataStoreLabelLayout, CreateChecksBeforeAnythingIsSent) {
    Label t;
    t.load(TREE);
    t.fs.select(CONTAINER);
    struct Case {
        std::string name;
        u16 fid;
        CFileInfo info;
        int code;
    };
    const std::vector<Case> cases = {
        {"reserved FID", 0x3F00, CFileInfo(1, 0, 0, 1), 0x6900},
        {"no key byte", 0x5000, CFileInfo(1, 0, 0, 1), 0x6B00},
        {"larger than 0x4000", 0xF003, CFileInfo(1, 0x4001, 0, 1), 0x6400},
        {"existing name", 0xF002, CFileInfo(1, 0, 0, 1), 0x6A89},
    };
    for (const Case& c : cases) {
        t.fs.select(CONTAINER);
        EXPECT_EQ(raised([&] { t.fs.create(c.fid, c.info); }), c.code) << c.name;
    }
    // After 0x6A89 the folder is still the one selected, never the object that holds the name.
    EXPECT_EQ(t.fs.info().type, 2);
    EXPECT_EQ(t.fs.list(1), std::vector<u16>{0xF002});

    t.fs.select(CONTAINER);
    t.freeMemory(99);
    EXPECT_EQ(raised([&] { t.fs.create(0xF003, CFileInfo(1, 100, 0, 1)); }), 0x6400);
}

TEST(DataStoreLabelLayout, FilesUpTo0x4000AndFoldersWithoutSize) {
    Label t;
    t.load(TREE);
    t.fs.select(CONTAINER);
    t.freeMemory(0x10000);
    t.card.expect(openBuffer(0x4000), OK).expect(commitNew(1, 0x05F3), handleAnswer(9));
    t.fs.create(0xF003, CFileInfo(1, 0x4000, 1, 1));
    // A folder given a size is stored without one, and asks for no memory.
    t.card.expect(openBuffer(0), OK).expect(commitNew(0, 0x05DE), handleAnswer(10));
    t.fs.create(0xDE01, CFileInfo(2, 300, 0, 1));
    t.fs.select({0xE00E, 0x0B00, 0xCC00, 0xDE01});
    EXPECT_TRUE(same(t.fs.info(), CFileInfo(2, 0, 0, 1)));
}

TEST(DataStoreLabelLayout, NothingIsCreatedBelowAFolderWhoseHandleALabelCannotHold) {
    Label t;
    t.load({{1, 0x3F3F, 0, 0}, {0x0100, 0x01EE, 0, 0}});
    t.fs.select({0xE00E});
    EXPECT_EQ(raised([&] { t.fs.create(0x0B00, CFileInfo(2, 0, 0, 0)); }), 0x6400);
}

TEST(DataStoreLabelLayout, RemoveRefusesTheRootAndFoldersThatHoldAnything) {
    Label t;
    t.load(TREE);
    t.fs.select({0x3F00});
    EXPECT_EQ(raised([&] { t.fs.remove(); }), 0x6900);
    t.fs.select(CONTAINER);
    EXPECT_EQ(raised([&] { t.fs.remove(); }), 0x6900);

    t.fs.select(FILE_F002);
    t.card.expect(remove(6), OK);
    t.fs.remove();
    EXPECT_EQ(raised([&] { t.fs.select(FILE_F002); }), 0x6A82);
    t.fs.select(CONTAINER);
    // A failed delete asks whether the object is still there before the record is kept.
    t.card.expect(remove(5), "67 01").expect(enumerate(5), records({{5, 0x03C0, 0, 0}}));
    EXPECT_EQ(raised([&] { t.fs.remove(); }), 0x6A82);
    t.fs.select(CONTAINER);  // still known: the card did not delete it
    // The card deleted it but the answer was lost: the record goes with the object.
    t.card.expect(remove(5), "6A 80").expect(enumerate(5), OK);
    EXPECT_EQ(raised([&] { t.fs.remove(); }), 0x6A80);
    EXPECT_EQ(raised([&] { t.fs.select(CONTAINER); }), 0x6A82);
}

TEST(DataStoreLabelLayout, ReadsInPiecesWithinTheFile) {
    Label t;
    t.load({{1, 0x3F3F, 0, 0}, {2, 0x01F1, 0, 300}, {3, 0x01F2, 1, 20}});
    t.fs.select({0xF001});
    bytes ten(10);
    t.card.expect(readObject(2, 195, 10), toHex(join({repeat(7, 12), hex("90 00")})));
    t.fs.read(ten, 195);
    EXPECT_EQ(ten, repeat(7, 10));  // bytes beyond those asked are not looked at
    t.card.expect(readObject(2, 0, 10), toHex(join({repeat(7, 9), hex("90 00")})));
    EXPECT_EQ(raised([&] { t.fs.read(ten, 0); }), 0x6282);
    EXPECT_EQ(raised([&] { t.fs.read(ten, 291); }), 0x6282);
    EXPECT_EQ(raised([&] { t.fs.read(ten, 0xFFFF); }), 0x6282);

    t.fs.select({0xF002});
    t.card.expect(readObject(3, 0, 10), "67 01");
    EXPECT_EQ(raised([&] { t.fs.read(ten, 0); }), 0x6900);
    t.fs.select({});
    EXPECT_EQ(raised([&] { t.fs.read(ten, 0); }), 0x6283);
}

TEST(DataStoreLabelLayout, APartialWriteReadsTheWholeObjectAndRewritesIt) {
    Label t;
    t.load({{1, 0x3F3F, 0, 0}, {2, 0x01F1, 0, 300}});
    t.fs.select({0xF001});
    const bytes old = repeat(0x11, 300);
    bytes expected = old;
    std::fill(expected.begin() + 5, expected.begin() + 15, 0x22);
    t.card.expect(readObject(2, 0, 200), toHex(join({repeat(0x11, 200), hex("90 00")})))
        .expect(readObject(2, 200, 100), toHex(join({repeat(0x11, 100), hex("90 00")})))
        .expect(openBuffer(300), OK)
        .expect(writeBuffer(0, bytes(expected.begin(), expected.begin() + 200)), OK)
        .expect(writeBuffer(200, bytes(expected.begin() + 200, expected.end())), OK)
        .expect(commitInto(2), OK);
    t.fs.write(repeat(0x22, 10), 5);

    t.card.expect(openBuffer(300), OK)
        .expect(writeBuffer(0, repeat(0x33, 200)), OK)
        .expect(writeBuffer(200, repeat(0x33, 100)), OK)
        .expect(commitInto(2), OK);
    t.fs.write(repeat(0x33, 300), 0);
}

TEST(DataStoreLabelLayout, WriteRefusals) {
    Label t;
    t.load({{1, 0x3F3F, 0, 0}, {2, 0x01F1, 0, 20}, {3, 0x01EE, 0, 0}});
    t.fs.select({0xF001});
    EXPECT_EQ(raised([&] { t.fs.write(repeat(1, 21), 0); }), 0x6A84);
    EXPECT_EQ(raised([&] { t.fs.write(repeat(1, 2), 19); }), 0x6A84);
    EXPECT_EQ(raised([&] { t.fs.write(repeat(1, 2), 0xFFFF); }), 0x6A84);
    // A folder is never rewritten: a new handle would orphan what hangs below it.
    t.fs.select({0xE00E});
    EXPECT_EQ(raised([&] { t.fs.write(bytes(), 0); }), 0x6283);
    t.fs.select({});
    EXPECT_EQ(raised([&] { t.fs.write(bytes(), 0); }), 0x6283);
}

TEST(DataStoreLabelLayout, NoRoomForTheBufferStoresTheObjectAnew) {
    Label t;
    t.load({{1, 0x3F3F, 0, 0}, {2, 0x01F1, 1, 20}});
    t.fs.select({0xF001});
    t.card.expect(openBuffer(20), "6F 00")
        .expect(remove(2), OK)
        .expect(openBuffer(20), OK)
        .expect(writeBuffer(0, repeat(4, 20)), OK)
        .expect(commitNew(1, 0x01F1), handleAnswer(7));
    t.fs.write(repeat(4, 20), 0);
    bytes back(4);
    t.card.expect(readObject(7, 0, 4), toHex(join({repeat(4, 4), hex("90 00")})));
    t.fs.read(back, 0);
    t.fs.select({0xF001});
    t.card.expect(readObject(7, 0, 4), toHex(join({repeat(4, 4), hex("90 00")})));
    t.fs.read(back, 0);
}

TEST(DataStoreLabelLayout, ARewriteThatFailsAfterItsDeleteForgetsTheObject) {
    Label t;
    t.load({{1, 0x3F3F, 0, 0}, {2, 0x01F1, 0, 20}});
    t.fs.select({0xF001});
    t.card.expect(openBuffer(20), "6F 00").expect(remove(2), OK).expect(openBuffer(20), "6F 00");
    EXPECT_EQ(raised([&] { t.fs.write(repeat(4, 20), 0); }), 0x6400);
    EXPECT_EQ(raised([&] { t.fs.select({0xF001}); }), 0x6A82);
}

TEST(DataStoreLabelLayout, AFileOfSizeZeroIsAFolderOnceTheStoreIsReadAgain) {
    Label t;
    t.load({{1, 0x3F3F, 0, 0}});
    t.fs.select({});
    t.card.expect(openBuffer(0), OK).expect(commitNew(0, 0x01F7), handleAnswer(2));
    t.fs.create(0xF007, CFileInfo(1, 0, 0, 1));
    t.fs.select({0xF007});
    EXPECT_EQ(t.fs.info().type, 1);

    t.applet.switchToFileSystem(1);
    t.load({{1, 0x3F3F, 0, 0}, {2, 0x01F7, 0, 0}});
    t.applet.fs()->select({0xF007});
    EXPECT_EQ(t.applet.fs()->info().type, 2);
}

namespace {

// The FID key table as the card format defines it, one pair per key byte.
std::vector<std::pair<unsigned, unsigned>> keyTable() {
    std::vector<std::pair<unsigned, unsigned>> out = {
        {0x3F, 0x3F00}, {0xEE, 0xE00E}, {0x0B, 0x0B00}, {0x0C, 0x0C00}, {0x1C, 0x0C01},
        {0xBC, 0xCC1C}, {0xDE, 0xDE01}, {0xDF, 0xDE02}, {0xA1, 0x7210}, {0xA2, 0xBAD0},
        {0xA3, 0xE1F8}, {0xA4, 0x0043}, {0xA5, 0x1213}, {0xA6, 0x7000}, {0xA7, 0x130A},
        {0xA8, 0x1805}, {0xA9, 0x0001}, {0xAA, 0xA002}, {0xAB, 0x1212}, {0xAC, 0x5555},
        {0xAD, 0x6666}, {0xAE, 0x7777}, {0xAF, 0x0001}};
    for (unsigned i = 0; i <= 9; ++i) out.push_back({0xC0 + i, 0xCC00 + i});
    for (unsigned i = 0; i <= 5; ++i) out.push_back({0x10 + i, 0xCC0A + i});
    for (unsigned i = 0; i <= 5; ++i) out.push_back({0xCA + i, 0xCC10 + i});
    for (unsigned i = 0; i <= 5; ++i) out.push_back({0x16 + i, 0xCC16 + i});
    for (unsigned i = 0; i <= 7; ++i) out.push_back({0x1D + i, 0xCC1D + i});
    for (unsigned i = 0; i <= 7; ++i) out.push_back({0xF0 + i, 0xF000 + i});
    return out;
}

}  // namespace

TEST(DataStoreLabelLayout, KeyTableFromKeyByteToFid) {
    const auto table = keyTable();
    ASSERT_EQ(table.size(), 67u);
    // One file per key byte below the root (handle 1), in key order, then the unknown ones.
    std::string page = w(1) + " 3F 3F 00 00 00 ";
    unsigned handle = 2;
    std::vector<u16> expected;
    for (unsigned key = 0; key <= 0xFF; ++key, ++handle) {
        page += w(handle) + " 01 " + b(key) + " 00 00 01 ";
        for (const auto& pair : table)
            if (pair.first == key) expected.push_back(static_cast<u16>(pair.second));
    }
    Label t;
    t.card.expect(enumerate(0), page + "90 00").expect(enumerate(handle), OK);
    t.fs.select({});
    EXPECT_EQ(t.fs.list(1), expected);
}

TEST(DataStoreLabelLayout, KeyTableFromFidToKeyByte) {
    Label t;
    t.load({{1, 0x3F3F, 0, 0}});
    t.fs.select({});
    unsigned handle = 2;
    for (const auto& pair : keyTable()) {
        const unsigned fid = pair.second;
        if (fid == 0x3F00) continue;  // a reserved name
        // 0001 has two key bytes; the lower one is written.
        if (pair.first == 0xAF) continue;
        t.card.expect(openBuffer(0), OK).expect(commitNew(0, 0x0100 | pair.first), handleAnswer(handle++));
        t.fs.create(static_cast<u16>(fid), CFileInfo(2, 0, 0, 0));
    }
    EXPECT_EQ(raised([&] { t.fs.create(0x0001, CFileInfo(2, 0, 0, 0)); }), 0x6A89);
    for (u16 fid : {0x5000, 0xCC25, 0xF008, 0x0002, 0xDE03})
        EXPECT_EQ(raised([&] { t.fs.create(fid, CFileInfo(2, 0, 0, 0)); }), 0x6B00) << fid;
}
