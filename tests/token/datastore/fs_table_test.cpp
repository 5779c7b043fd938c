// The DataStore table layout against transcripts: the FS table read at the first select,
// the tree made from it, and the table written back after every change.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "appfs/fs_datastore_v2.h"
#include "applet_datastore.h"
#include "datastore_script.h"
#include "support/raised.h"
#include "support/scripted_sender.h"

using namespace libapdu;
using namespace datastore_script;
using namespace testing_support;

namespace {

constexpr unsigned TABLE = 0x3333;
constexpr unsigned OBJECT = 0x4444;

// The FS table: handle -> {parent, FID}, each entry 4 bytes little-endian.
using Entries = std::map<unsigned, std::pair<unsigned, unsigned>>;

bytes tableOf(const Entries& entries) {
    bytes t(2048, 0);
    for (const auto& e : entries) {
        const std::size_t at = e.first * 4;
        t[at] = e.second.first & 0xFF;
        t[at + 1] = e.second.first >> 8;
        t[at + 2] = e.second.second & 0xFF;
        t[at + 3] = e.second.second >> 8;
    }
    return t;
}

struct Table : Transcript {
    IAppFS* fs;

    Table() {
        applet.switchToFileSystem(2);
        fs = applet.fs();
    }

    // The first select: the store, then the table object read in eleven pieces.
    void load(std::initializer_list<Record> list, const Entries& entries, unsigned tableHandle) {
        expectStore(list);
        const bytes t = tableOf(entries);
        for (unsigned at = 0; at < 2048; at += 200) {
            const unsigned n = std::min(200u, 2048 - at);
            card.expect(readObject(tableHandle, at, n),
                        toHex(join({bytes(t.begin() + at, t.begin() + at + n), hex("90 00")})));
        }
    }
    // update_fs: the whole table in eleven pieces, committed as a new object or into one.
    void tableWritten(const Entries& entries, unsigned tableHandle, bool asNew = false) {
        tableBuffered(entries);
        if (asNew)
            card.expect(commitNew(0, TABLE), handleAnswer(tableHandle));
        else
            card.expect(commitInto(tableHandle), OK);
    }
    // The table's buffer opened and filled, before its commit.
    void tableBuffered(const Entries& entries) {
        const bytes t = tableOf(entries);
        card.expect(openBuffer(0x800), OK);
        for (unsigned at = 0; at < 2048; at += 200) {
            const unsigned n = std::min(200u, 2048 - at);
            card.expect(writeBuffer(at, bytes(t.begin() + at, t.begin() + at + n)), OK);
        }
    }
};

// Root 1, E00E 2, 0B00 3, CC00 4, file F001 (handle 5, 20 bytes, private); table at 9.
const std::initializer_list<Record> TREE = {{1, OBJECT, 0, 0}, {2, OBJECT, 0, 0},
                                            {3, OBJECT, 0, 0}, {4, OBJECT, 0, 0},
                                            {5, OBJECT, 1, 20}, {9, TABLE, 0, 0x800}};
const Entries TREE_ENTRIES = {{1, {0x3F00, 0x3F00}}, {2, {1, 0xE00E}}, {3, {2, 0x0B00}},
                              {4, {3, 0xCC00}},       {5, {4, 0xF001}}};
const path CONTAINER = {0xE00E, 0x0B00, 0xCC00};

}  // namespace

TEST(DataStoreTableLayout, TheFirstCreateOnABlankStoreStoresRootTableAndChild) {
    Table t;
    t.card.expect(enumerate(0), OK);
    t.fs->select({});
    EXPECT_TRUE(same(t.fs->info(), CFileInfo(2, 0, 0, 1)));
    t.fs->select({0x3F00});
    EXPECT_TRUE(t.fs->list(1).empty());
    EXPECT_TRUE(t.fs->list(2).empty());

    t.card.expect(openBuffer(0), OK).expect(commitNew(0, OBJECT), handleAnswer(1));
    t.tableWritten({{1, {0x3F00, 0x3F00}}}, 7, true);
    t.card.expect(openBuffer(0), OK).expect(commitNew(0, OBJECT), handleAnswer(2));
    t.tableWritten({{1, {0x3F00, 0x3F00}}, {2, {1, 0xE00E}}}, 7);
    t.fs->create(0xE00E, CFileInfo(2, 0, 0, 0));
    EXPECT_EQ(t.fs->list(2), std::vector<u16>{0xE00E});
}

TEST(DataStoreTableLayout, ATableCommittedWithoutItsHandleIsFoundOnTheCard) {
    Table t;
    t.card.expect(enumerate(0), OK);
    t.fs->select({});
    t.card.expect(openBuffer(0), OK).expect(commitNew(0, OBJECT), handleAnswer(1));
    t.tableBuffered({{1, {0x3F00, 0x3F00}}});
    // The answer lacks the handle: the one unknown table object is the one just made.
    t.card.expect(commitNew(0, TABLE), OK)
        .expect(enumerate(0), records({{1, OBJECT, 0, 0}, {7, TABLE, 0, 0x800}}))
        .expect(enumerate(8), OK);
    t.card.expect(openBuffer(0), OK).expect(commitNew(0, OBJECT), handleAnswer(2));
    t.tableWritten({{1, {0x3F00, 0x3F00}}, {2, {1, 0xE00E}}}, 7);
    t.fs->create(0xE00E, CFileInfo(2, 0, 0, 0));
    EXPECT_EQ(t.fs->list(2), std::vector<u16>{0xE00E});
}

TEST(DataStoreTableLayout, ACreateWhoseTableIsNotWrittenDeletesItsObjectAgain) {
    Table t;
    t.load(TREE, TREE_ENTRIES, 9);
    t.fs->select(CONTAINER);
    for (int attempt = 0; attempt < 2; ++attempt) {
        t.card.expect(openBuffer(0), OK).expect(commitNew(0, OBJECT), handleAnswer(6));
        t.card.expect(openBuffer(0x800), "6F 00").expect(remove(6), OK);
        EXPECT_EQ(raised([&] { t.fs->create(0xCC01, CFileInfo(2, 0, 0, 0)); }), 0x6400) << attempt;
        t.fs->select(CONTAINER);
        EXPECT_TRUE(t.fs->list(2).empty()) << attempt;
    }
    // A commit that fails and made nothing: the store shows no new object.
    t.card.expect(openBuffer(0), OK)
        .expect(commitNew(0, OBJECT), "6A 80")
        .expect(enumerate(0), records({{1, OBJECT, 0, 0}, {9, TABLE, 0, 0x800}}))
        .expect(enumerate(10), OK);
    EXPECT_EQ(raised([&] { t.fs->create(0xCC01, CFileInfo(2, 0, 0, 0)); }), 0x6A80);
}

TEST(DataStoreTableLayout, TheTreeComesFromTheTable) {
    Table t;
    t.load(TREE, TREE_ENTRIES, 9);
    t.fs->select({0xE00E, 0x0B00});
    EXPECT_EQ(t.fs->list(2), std::vector<u16>{0xCC00});
    t.fs->select({0x3F00, 0xE00E, 0x0B00, 0xCC00});
    EXPECT_EQ(t.fs->list(1), std::vector<u16>{0xF001});
    EXPECT_EQ(raised([&] { t.fs->list(3); }), 0xFACE);
    t.fs->select({0xE00E, 0x0B00, 0xCC00, 0xF001});
    EXPECT_TRUE(same(t.fs->info(), CFileInfo(1, 20, 1, 1)));
    EXPECT_EQ(raised([&] { t.fs->list(1); }), 0x6283);
}

TEST(DataStoreTableLayout, EntriesThatNameNoObjectOrNoFolderAreDropped) {
    Table t;
    // 6 has no object, so 7 below it goes too; 8 hangs below the file 5; 10 below a handle
    // beyond the table; 11 and 12 are each other's parent.
    t.load({{1, OBJECT, 0, 0}, {5, OBJECT, 0, 20}, {7, OBJECT, 0, 0}, {8, OBJECT, 0, 0},
            {9, TABLE, 0, 0x800}, {10, OBJECT, 0, 0}, {11, OBJECT, 0, 0}, {12, OBJECT, 0, 0}},
           {{1, {0x3F00, 0x3F00}}, {5, {1, 0xF001}}, {6, {1, 0xCC00}}, {7, {6, 0xCC01}},
            {8, {5, 0xCC02}}, {10, {0x0300, 0xCC03}}, {11, {12, 0xCC04}}, {12, {11, 0xCC05}}},
           9);
    t.fs->select({});
    EXPECT_EQ(t.fs->list(1), std::vector<u16>{0xF001});
    EXPECT_TRUE(t.fs->list(2).empty());
}

TEST(DataStoreTableLayout, ChildrenAtLowerHandlesThanTheirFolders) {
    Table t;
    t.load({{1, OBJECT, 0, 20}, {2, OBJECT, 0, 0}, {3, OBJECT, 0, 0}, {4, OBJECT, 0, 0},
            {9, TABLE, 0, 0x800}},
           {{1, {3, 0xF001}}, {2, {4, 0xCC00}}, {3, {2, 0xE00E}}, {4, {4, 0x3F00}}}, 9);
    t.fs->select({0xCC00, 0xE00E, 0xF001});
    EXPECT_TRUE(same(t.fs->info(), CFileInfo(1, 20, 0, 1)));
}

TEST(DataStoreTableLayout, TwoRootsAndNone) {
    Table t;
    // The lower handle is the root; the other 3F00 is an ordinary folder below it.
    t.load({{1, OBJECT, 0, 0}, {2, OBJECT, 0, 0}, {9, TABLE, 0, 0x800}},
           {{1, {0x3F00, 0x3F00}}, {2, {1, 0x3F00}}}, 9);
    t.fs->select({0x3F00, 0x3F00});
    EXPECT_TRUE(same(t.fs->info(), CFileInfo(2, 0, 0, 1)));

    Table none;
    none.load({{1, OBJECT, 0, 0}, {9, TABLE, 0, 0x800}}, {{1, {0x3F00, 0xE00E}}}, 9);
    EXPECT_EQ(raised([&] { none.fs->select({0x3F00}); }), 0x6A82);
}

TEST(DataStoreTableLayout, AMisshapenTableOrListingFailsTheLoad) {
    Table shortTable;
    shortTable.card.expect(enumerate(0), records({{9, TABLE, 0, 0x7FF}})).expect(enumerate(10), OK);
    EXPECT_EQ(raised([&] { shortTable.fs->select({}); }), 0x6281);

    Table shortPiece;
    shortPiece.card.expect(enumerate(0), records({{9, TABLE, 0, 0x800}}))
        .expect(enumerate(10), OK)
        .expect(readObject(9, 0, 200), toHex(join({bytes(199, 0), hex("90 00")})));
    EXPECT_EQ(raised([&] { shortPiece.fs->select({}); }), 0x6281);

    Table longPiece;
    longPiece.card.expect(enumerate(0), records({{9, TABLE, 0, 0x800}}))
        .expect(enumerate(10), OK)
        .expect(readObject(9, 0, 200), toHex(join({bytes(201, 0), hex("90 00")})));
    EXPECT_EQ(raised([&] { longPiece.fs->select({}); }), 0x6281);

    Table listing;
    listing.card.expect(enumerate(0), "00 01 44 44 00 00 00 01 90 00");
    EXPECT_EQ(raised([&] { listing.fs->select({}); }), 0x6281);
}

TEST(DataStoreTableLayout, CreateChecksAndSizes) {
    Table t;
    t.load(TREE, TREE_ENTRIES, 9);
    t.fs->select(CONTAINER);
    EXPECT_EQ(raised([&] { t.fs->create(0x3F00, CFileInfo(2, 0, 0, 0)); }), 0x6900);
    EXPECT_EQ(raised([&] { t.fs->create(0xF002, CFileInfo(1, 0x4001, 0, 1)); }), 0x6400);
    EXPECT_EQ(raised([&] { t.fs->create(0xF001, CFileInfo(1, 0, 0, 1)); }), 0x6A89);
    EXPECT_EQ(t.fs->info().type, 2);  // the folder stays current, not the existing child

    Entries entries = TREE_ENTRIES;
    t.fs->select(CONTAINER);
    t.card.expect(SELECT_MANAGER, "6A 82")
        .expect(STATUS, toHex(join({bytes(30, 0), hex("00 01 00 00 90 00")})))
        .expect(openBuffer(0x4000), OK)
        .expect(commitNew(1, OBJECT), handleAnswer(6));
    entries[6] = {4, 0xF002};
    t.tableWritten(entries, 9);
    t.fs->create(0xF002, CFileInfo(1, 0x4000, 1, 1));

    // A folder given a size is stored without one.
    t.card.expect(openBuffer(0), OK).expect(commitNew(0, OBJECT), handleAnswer(7));
    entries[7] = {4, 0xDE01};
    t.tableWritten(entries, 9);
    t.fs->create(0xDE01, CFileInfo(2, 300, 0, 1));
    t.fs->select({0xE00E, 0x0B00, 0xCC00, 0xDE01});
    EXPECT_TRUE(same(t.fs->info(), CFileInfo(2, 0, 0, 1)));
}

TEST(DataStoreTableLayout, AHandleTheTableCannotNameIsNotKept) {
    Table t;
    t.load(TREE, TREE_ENTRIES, 9);
    t.fs->select(CONTAINER);
    t.card.expect(openBuffer(0), OK).expect(commitNew(0, OBJECT), handleAnswer(0x200)).expect(remove(0x200), OK);
    EXPECT_EQ(raised([&] { t.fs->create(0xDE01, CFileInfo(2, 0, 0, 1)); }), 0x6400);
    EXPECT_EQ(raised([&] { t.fs->select({0xE00E, 0x0B00, 0xCC00, 0xDE01}); }), 0x6A82);
}

TEST(DataStoreTableLayout, RemoveClearsTheEntryAndWritesTheTable) {
    Table t;
    t.load(TREE, TREE_ENTRIES, 9);
    t.fs->select({0x3F00});
    EXPECT_EQ(raised([&] { t.fs->remove(); }), 0x6900);
    t.fs->select(CONTAINER);
    EXPECT_EQ(raised([&] { t.fs->remove(); }), 0x6900);

    Entries entries = TREE_ENTRIES;
    entries.erase(5);
    t.fs->select({0xE00E, 0x0B00, 0xCC00, 0xF001});
    t.card.expect(remove(5), OK);
    t.tableWritten(entries, 9);
    t.fs->remove();
    EXPECT_EQ(raised([&] { t.fs->select({0xE00E, 0x0B00, 0xCC00, 0xF001}); }), 0x6A82);
    // A table that could not be written still leaves the object forgotten: it is gone.
    entries.erase(4);
    t.fs->select(CONTAINER);
    t.card.expect(remove(4), OK).expect(openBuffer(0x800), "6F 00");
    EXPECT_EQ(raised([&] { t.fs->remove(); }), 0x6400);
    // The card's table now names more than there is, which no selection needs written, and
    // the next remove goes ahead: its own table carries both.
    EXPECT_EQ(raised([&] { t.fs->select(CONTAINER); }), 0x6A82);
    entries.erase(3);
    t.fs->select({0xE00E, 0x0B00});
    t.card.expect(remove(3), OK);
    t.tableWritten(entries, 9);
    t.fs->remove();
}

TEST(DataStoreTableLayout, ReadsAndWritesOfOneObject) {
    Table t;
    t.load({{1, OBJECT, 0, 0}, {5, OBJECT, 0, 20}, {6, OBJECT, 0, 450}, {9, TABLE, 0, 0x800}},
           {{1, {0x3F00, 0x3F00}}, {5, {1, 0xF001}}, {6, {1, 0xF002}}}, 9);
    t.fs->select({0xF002});
    bytes ten(10);
    t.card.expect(readObject(6, 195, 10), toHex(join({repeat(3, 10), hex("90 00")})));
    t.fs->read(ten, 195);
    EXPECT_EQ(ten, repeat(3, 10));

    t.card.expect(openBuffer(450), OK)
        .expect(writeBuffer(0, repeat(8, 200)), OK)
        .expect(writeBuffer(200, repeat(8, 200)), OK)
        .expect(writeBuffer(400, repeat(8, 50)), OK)
        .expect(commitInto(6), OK);
    t.fs->write(repeat(8, 450), 0);

    t.fs->select({0xF001});
    bytes image = repeat(1, 20);
    std::fill(image.begin() + 5, image.begin() + 15, 9);
    t.card.expect(readObject(5, 0, 20), toHex(join({repeat(1, 20), hex("90 00")})))
        .expect(openBuffer(20), OK)
        .expect(writeBuffer(0, image), OK)
        .expect(commitInto(5), OK);
    t.fs->write(repeat(9, 10), 5);

    t.fs->select({});
    EXPECT_EQ(raised([&] { t.fs->write(bytes(), 0); }), 0x6283);
}

TEST(DataStoreTableLayout, NoRoomForTheBufferStoresTheObjectAnewAndMovesItsEntry) {
    Table t;
    t.load({{1, OBJECT, 0, 0}, {5, OBJECT, 1, 20}, {9, TABLE, 0, 0x800}},
           {{1, {0x3F00, 0x3F00}}, {5, {1, 0xF001}}}, 9);
    t.fs->select({0xF001});
    t.card.expect(openBuffer(20), "6F 00")
        .expect(remove(5), OK)
        .expect(openBuffer(20), OK)
        .expect(writeBuffer(0, repeat(2, 20)), OK)
        .expect(commitNew(1, OBJECT), handleAnswer(12));
    t.tableWritten({{1, {0x3F00, 0x3F00}}, {12, {1, 0xF001}}}, 9);
    t.fs->write(repeat(2, 20), 0);
    bytes back(2);
    t.card.expect(readObject(12, 0, 2), "02 02 90 00");
    t.fs->select({0xF001});
    t.fs->read(back, 0);

    // A new handle beyond the table: the new object goes too, and the file with it.
    t.card.expect(openBuffer(20), "6F 00")
        .expect(remove(12), OK)
        .expect(openBuffer(20), OK)
        .expect(writeBuffer(0, repeat(3, 20)), OK)
        .expect(commitNew(1, OBJECT), handleAnswer(0x0200))
        .expect(remove(0x200), OK);
    EXPECT_EQ(raised([&] { t.fs->write(repeat(3, 20), 0); }), 0x6400);
    // The table on the card still names the deleted object: it goes out before the next new
    // object, which the card may give that handle.
    EXPECT_EQ(raised([&] { t.fs->select({0xF001}); }), 0x6A82);
    t.fs->select({});
    t.tableWritten({{1, {0x3F00, 0x3F00}}}, 9);
    t.card.expect(openBuffer(0), OK).expect(commitNew(0, OBJECT), handleAnswer(12));
    t.tableWritten({{1, {0x3F00, 0x3F00}}, {12, {1, 0xCC00}}}, 9);
    t.fs->create(0xCC00, CFileInfo(2, 0, 0, 0));
}

TEST(DataStoreTableLayout, AFileStoredAnewWhileTheTableNamesAGoneObjectWritesTheTableFirst) {
    // The card's table still names F002 at 6, whose object is gone: a new object may be given
    // handle 6, so the table goes out before F001's object is deleted to be stored anew.
    const std::initializer_list<Record> store = {{1, OBJECT, 0, 0}, {5, OBJECT, 0, 20}, {9, TABLE, 0, 0x800}};
    const Entries onCard = {{1, {0x3F00, 0x3F00}}, {5, {1, 0xF001}}, {6, {1, 0xF002}}};
    const Entries kept = {{1, {0x3F00, 0x3F00}}, {5, {1, 0xF001}}};

    // No room for the table either: nothing is deleted, and F001 keeps its content.
    Table full;
    full.load(store, onCard, 9);
    full.fs->select({0xF001});
    full.card.expect(openBuffer(20), "6F 00").expect(openBuffer(0x800), "6F 00");
    EXPECT_EQ(raised([&] { full.fs->write(repeat(2, 20), 0); }), 0x6400);
    full.card.expect(readObject(5, 0, 20), toHex(join({repeat(1, 20), hex("90 00")})));
    bytes back(20);
    full.fs->select({0xF001});
    full.fs->read(back, 0);
    EXPECT_EQ(back, repeat(1, 20));

    // Room for the table: it goes out, then the object is stored anew under handle 6.
    Table t;
    t.load(store, onCard, 9);
    t.fs->select({0xF001});
    t.card.expect(openBuffer(20), "6F 00");
    t.tableWritten(kept, 9);
    t.card.expect(remove(5), OK)
        .expect(openBuffer(20), OK)
        .expect(writeBuffer(0, repeat(2, 20)), OK)
        .expect(commitNew(0, OBJECT), handleAnswer(6));
    t.tableWritten({{1, {0x3F00, 0x3F00}}, {6, {1, 0xF001}}}, 9);
    t.fs->write(repeat(2, 20), 0);
}

TEST(DataStoreTableLayout, AFileStoredAnewUnderAHandleTheTableGivesAnotherFileGoesWhenTheTableFails) {
    // F002's delete fails and the card still lists it; then it gives F002's handle to F001's
    // new object. The card's table names that handle F002 until a table naming it F001 gets
    // through; when none does, the new object cannot stay, and F001 is lost with it.
    Table t;
    t.load({{1, OBJECT, 0, 0}, {5, OBJECT, 0, 20}, {6, OBJECT, 0, 30}, {9, TABLE, 0, 0x800}},
           {{1, {0x3F00, 0x3F00}}, {5, {1, 0xF001}}, {6, {1, 0xF002}}}, 9);
    t.fs->select({0xF002});
    t.card.expect(remove(6), "6A 80").expect(enumerate(6), records({{6, OBJECT, 0, 30}, {9, TABLE, 0, 0x800}}));
    EXPECT_EQ(raised([&] { t.fs->remove(); }), 0x6A80);

    t.fs->select({0xF001});
    t.card.expect(openBuffer(20), "6F 00")
        .expect(remove(5), OK)
        .expect(openBuffer(20), OK)
        .expect(writeBuffer(0, repeat(2, 20)), OK)
        .expect(commitNew(0, OBJECT), handleAnswer(6))
        .expect(openBuffer(0x800), "6F 00")
        .expect(remove(6), OK);
    EXPECT_EQ(raised([&] { t.fs->write(repeat(2, 20), 0); }), 0x6400);
    EXPECT_EQ(raised([&] { t.fs->select({0xF001}); }), 0x6A82);
    EXPECT_EQ(raised([&] { t.fs->select({0xF002}); }), 0x6A82);
}

TEST(DataStoreTableLayout, PrivateObjectsTheCardHidesAreRefusedAccess) {
    Table t;
    t.load(TREE, TREE_ENTRIES, 9);
    t.fs->select({0xE00E, 0x0B00, 0xCC00, 0xF001});
    bytes four(4);
    t.card.expect(readObject(5, 0, 4), "67 01");
    EXPECT_EQ(raised([&] { t.fs->read(four, 0); }), 0x6900);
}

TEST(DataStoreTableLayout, ANewObjectUnderTheHandleOfAFolderAboveItIsNotTaken) {
    Table t;
    t.load({{1, OBJECT, 0, 0}, {2, OBJECT, 0, 0}, {9, TABLE, 0, 0x800}},
           {{1, {0x3F00, 0x3F00}}, {2, {1, 0xE00E}}}, 9);
    // The delete of the folder fails, and the card says the folder is still there.
    t.fs->select({0xE00E});
    t.card.expect(remove(2), "6A 80").expect(enumerate(2), records({{2, OBJECT, 0, 0}, {9, TABLE, 0, 0x800}}));
    EXPECT_EQ(raised([&] { t.fs->remove(); }), 0x6A80);
    // Then it gives the folder's handle to an object stored in that folder: the folder is
    // gone after all, and the new object, which would be its own parent, goes too.
    t.card.expect(openBuffer(0), OK).expect(commitNew(0, OBJECT), handleAnswer(2)).expect(remove(2), OK);
    EXPECT_EQ(raised([&] { t.fs->create(0xCC00, CFileInfo(2, 0, 0, 0)); }), 0x6A82);
    // The card's table still names the folder: the table that no longer does goes out before
    // the next new object, which the card may give the folder's handle again.
    EXPECT_EQ(raised([&] { t.fs->select({0xE00E}); }), 0x6A82);
    t.fs->select({});
    t.tableWritten({{1, {0x3F00, 0x3F00}}}, 9);
    t.card.expect(openBuffer(0), OK).expect(commitNew(0, OBJECT), handleAnswer(2));
    t.tableWritten({{1, {0x3F00, 0x3F00}}, {2, {1, 0xCC00}}}, 9);
    t.fs->create(0xCC00, CFileInfo(2, 0, 0, 0));
}
