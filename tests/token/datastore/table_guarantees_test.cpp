// The table layout's FS table held against what the card's table objects hold: each of the
// three guarantees (the card's table gives every entry, names no free handle, names a handle
// only as memory does) as the facet asks it, through writes, unconfirmed commits and a
// second table left by an earlier session.
#include <gtest/gtest.h>

#include "appfs/datastore_table.h"

using namespace libapdu;

namespace {

using Entry = CDataStoreTable::Entry;

const Entry ROOT{0x3F00, 0x3F00};
const Entry F001{1, 0xF001};
const Entry F002{1, 0xF002};

// A table whose memory and card both hold the root at 1 and F001 at 5.
CDataStoreTable writtenTable() {
    CDataStoreTable t;
    t.set(1, ROOT);
    t.set(5, F001);
    t.commitSent();
    t.written(t.image());
    return t;
}

}  // namespace

TEST(DataStoreTableGuarantees, TheCardsTableGivesEveryEntryOnlyOnceWrittenAndConfirmed) {
    CDataStoreTable blank;
    EXPECT_TRUE(blank.cardTableGivesEveryEntry()) << "memory has no entry to give";

    CDataStoreTable t = writtenTable();
    EXPECT_TRUE(t.cardTableGivesEveryEntry());

    t.set(6, F002);
    EXPECT_FALSE(t.cardTableGivesEveryEntry()) << "a new entry the card's table lacks";
    t.commitSent();
    EXPECT_FALSE(t.cardTableGivesEveryEntry()) << "the card may still hold the table replaced";
    t.written(t.image());
    EXPECT_TRUE(t.cardTableGivesEveryEntry());

    t.set(5, Entry{6, 0xF001});
    EXPECT_FALSE(t.cardTableGivesEveryEntry()) << "an entry the card's table gives otherwise";

    // An entry memory dropped takes nothing from what memory holds; a commit the card did
    // not confirm takes the guarantee all the same.
    CDataStoreTable cleared = writtenTable();
    cleared.clear(5);
    EXPECT_TRUE(cleared.cardTableGivesEveryEntry());
    cleared.commitSent();
    EXPECT_FALSE(cleared.cardTableGivesEveryEntry());
}

TEST(DataStoreTableGuarantees, TheCardsTableNamesNoFreeHandleUntilMemoryFreesOne) {
    CDataStoreTable blank;
    EXPECT_TRUE(blank.cardTableNamesNoFreeHandle());

    CDataStoreTable t = writtenTable();
    EXPECT_TRUE(t.cardTableNamesNoFreeHandle());
    // A handle only memory names is no free handle the card's table names; a commit the card
    // did not confirm takes the guarantee all the same.
    t.set(6, F002);
    EXPECT_TRUE(t.cardTableNamesNoFreeHandle());
    t.commitSent();
    EXPECT_FALSE(t.cardTableNamesNoFreeHandle());
    t.written(t.image());

    t.clear(5);
    EXPECT_FALSE(t.cardTableNamesNoFreeHandle()) << "the card's table still names 5";
    t.commitSent();
    EXPECT_FALSE(t.cardTableNamesNoFreeHandle()) << "the card may still hold the table replaced";
    t.written(t.image());
    EXPECT_TRUE(t.cardTableNamesNoFreeHandle());
}

TEST(DataStoreTableGuarantees, TheCardsTableNamesAHandleOnlyAsMemoryDoes) {
    CDataStoreTable t = writtenTable();
    EXPECT_TRUE(t.cardTableNamesOnlyAs(5, F001));
    EXPECT_FALSE(t.cardTableNamesOnlyAs(5, F002)) << "another FID";
    EXPECT_FALSE(t.cardTableNamesOnlyAs(5, Entry{6, 0xF001})) << "another folder";
    EXPECT_FALSE(t.cardTableNamesOnlyAs(5, Entry())) << "a handle memory has free";
    EXPECT_TRUE(t.cardTableNamesOnlyAs(7, F002)) << "a handle the card's table does not name";
    EXPECT_TRUE(t.cardTableNamesOnlyAs(CDataStoreTable::ENTRIES, F002)) << "a handle beyond it";

    // While the commit of a new entry is unconfirmed the card holds the table it replaced or
    // the new one; only the one replaced may name the handle otherwise.
    t.set(5, F002);
    t.commitSent();
    EXPECT_FALSE(t.cardTableNamesOnlyAs(5, F002));
    EXPECT_TRUE(t.cardTableNamesOnlyAs(6, F002));
    t.written(t.image());
    EXPECT_TRUE(t.cardTableNamesOnlyAs(5, F002));
}

TEST(DataStoreTableGuarantees, ASecondTableOnTheCardNamesWhatItNamesUntilItIsGone) {
    // The main table: root 1 and F001 5. A second one, left by an earlier session, also names
    // F002 at 6, a file, and F009 at 7, which is no file and stays out of memory.
    CDataStoreTable main = writtenTable();
    CDataStoreTable second = writtenTable();
    second.set(6, F002);
    second.set(7, Entry{1, 0xF009});

    CDataStoreTable t;
    t.loadMain(main.image());
    t.loadOther(9, second.image(), [](u16 handle) { return handle != 7; });
    t.loaded();
    EXPECT_EQ(t.entry(6), F002);
    EXPECT_TRUE(t.entry(7).empty());

    EXPECT_TRUE(t.cardTableGivesEveryEntry());
    EXPECT_FALSE(t.cardTableNamesNoFreeHandle()) << "the second table names the free 7";
    EXPECT_FALSE(t.cardTableNamesOnlyAs(7, F001));
    EXPECT_TRUE(t.cardTableNamesOnlyAs(6, F002));
    EXPECT_FALSE(t.cardTableNamesOnlyAs(6, F001));

    // Writing the main table does not take back what the second one names.
    t.commitSent();
    t.written(t.image());
    EXPECT_FALSE(t.cardTableNamesNoFreeHandle());
    EXPECT_FALSE(t.cardTableNamesOnlyAs(7, F001));

    t.otherTableGone(9);
    EXPECT_TRUE(t.cardTableNamesNoFreeHandle());
    EXPECT_TRUE(t.cardTableNamesOnlyAs(7, F001));
}
