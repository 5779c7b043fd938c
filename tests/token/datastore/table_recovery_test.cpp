// The table layout's own tree after failures: a second table object that an interrupted
// session left, a table entry that names what is no file, and a table that the card has no
// room to take. Whatever the card does with freed handles, no file is shown, written or
// deleted under another file's name, in the session or after reopening.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "card_session.h"
#include "support/raised.h"
#include "table_objects.h"

using namespace datastore_session;
using namespace datastore_session::commands;
using namespace testing_support;

namespace {

constexpr u16 TABLE_LAYOUT = 2;

// The content of the one table object the card holds.
bytes onlyTable(const DataStoreApplet& store) {
    for (const auto& object : store.objects())
        if (object.second.label == TABLE_LABEL) return object.second.content;
    return {};
}

// The handle the card gives the next object while it reuses freed handles: the lowest one
// that no object has.
u16 lowestFree(const DataStoreApplet& store) {
    u16 h = 1;
    while (store.objects().count(h) != 0) ++h;
    return h;
}

}  // namespace

TEST(DataStoreTwoTables, AnExtraTableWhoseDeleteLostItsAnswerIsNeverDeletedAgain) {
    struct Case {
        const char* name;
        // The container's store, with a copy of its table at the next handle; otherwise two
        // tables that name nothing, below a root that the first create stores.
        bool withContainer;
        // Whether the card also fails the question whether the extra table is still there.
        bool questionFails;
    };
    const Case cases[] = {
        {"container, table found gone", true, false},
        {"container, question failed", true, true},
        {"blank tree, question failed", false, true},
    };
    for (const Case& c : cases) runCase([&] {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.store.setHandlePolicy(HandlePolicy::ReuseFreed);
        if (c.withContainer) {
            Session first(*f.card, TABLE_LAYOUT);
            storeContainer(first);
        } else {
            f.store.putObject(1, TABLE_LABEL, 0, tableOf({}));
        }
        // The extra table takes the lowest free handle, which the card gives out again once
        // the table is deleted.
        const u16 extra = lowestFree(f.store);
        f.store.putObject(extra, TABLE_LABEL, 0, c.withContainer ? onlyTable(f.store) : tableOf({}));

        const path first = {0xE00E, 0x0B00, 0xCC02, 0xDE01};
        const path second = {0xE00E, 0x0B00, 0xCC02, 0xDE02};
        Tree believed;
        {
            Session s(*f.card, TABLE_LAYOUT);
            s.faults().loseAnswer(deleteOf(extra), INJECTED);
            if (c.questionFails) s.faults().fail(enumeration(), INJECTED);
            FileCreatePath(s.adapter(), {0xE00E, 0x0B00, 0xCC02}, CFileInfo(2, 0, 0, 0));
            storeFile(s, first, content(0xDE01, 30), false);
            // The next file takes the handle the extra table had.
            storeFile(s, second, content(0xDE02, 40), true);
            EXPECT_TRUE(s.faults().fired());
            EXPECT_EQ(f.store.objects().count(extra), 1u);
            EXPECT_EQ(f.store.objects().at(extra).label, OBJECT_LABEL);
            believed = treeOf(s.fs());
        }
        EXPECT_EQ(tables(f.store), 1u);
        Session again(*f.card, TABLE_LAYOUT);
        EXPECT_EQ(treeOf(again.fs()), believed) << describe(believed);
        EXPECT_EQ(readFile(again, first), content(0xDE01, 30));
        EXPECT_EQ(readFile(again, second), content(0xDE02, 40));
    });
}

TEST(DataStoreTwoTables, AnEntryThatNamesATableIsNoFile) {
    // Root 1 and file F002 2; table objects 3 and 4. One table also names F001 at the handle
    // of a table object, as a table older than that object leaves it.
    struct Case {
        const char* name;
        bool inFirstTable;
        u16 handle;
    };
    const Case cases[] = {
        {"the first table names the second", true, 4},
        {"the second table names the first", false, 3},
        {"the first table names itself", true, 3},
    };
    const Entries tree = {{1, {0x3F00, 0x3F00}}, {2, {1, 0xF002}}};
    for (const Case& c : cases) runCase([&] {
        SCOPED_TRACE(c.name);
        Entries stale = tree;
        stale[c.handle] = {1, 0xF001};
        Fixture f;
        leaveStore(f.store, {{}, content(2, 10)}, c.inFirstTable ? std::vector<Entries>{stale, tree}
                                                                 : std::vector<Entries>{tree, stale});
        {
            Session s(*f.card, TABLE_LAYOUT);
            EXPECT_EQ(raised([&] { s.fs().select({0xF001}); }), 0x6A82);
            s.fs().select({});
            EXPECT_EQ(s.fs().list(1), std::vector<u16>{0xF002});
            s.write({0xF002}, content(9, 10));
            storeFile(s, {0xF003}, content(3, 30), false);
        }
        Session again(*f.card, TABLE_LAYOUT);
        EXPECT_EQ(raised([&] { again.fs().select({0xF001}); }), 0x6A82);
        EXPECT_EQ(readFile(again, {0xF002}), content(9, 10));
        EXPECT_EQ(readFile(again, {0xF003}), content(3, 30));
    });
}

TEST(DataStoreTableOnAFullCard, ATableThatCouldNotBeWrittenGoesOutBeforeTheNextChange) {
    Fixture f;
    f.store.setHandlePolicy(HandlePolicy::ReuseFreed);
    Session s(*f.card, TABLE_LAYOUT);
    storeContainer(s);
    // No free memory at all: F002's delete frees its 80 bytes, too few for the table's 2 KB
    // buffer, so the table that no longer names F002 is not written.
    f.store.setCapacity(f.store.capacity() - f.store.freeMemory());
    s.fs().select(under(CONTAINER, 0xF002));
    EXPECT_EQ(raised([&] { s.fs().remove(); }), 0x6400);

    // F006 (96 bytes) has no room for a second buffer beside it: its rewrite would delete it
    // and store it anew under the handle F002 had.
    const path f006 = under(CONTAINER, 0xF006);
    const bytes update(96, 0x66);
    raised([&] { s.write(f006, update); });
    {
        Session again(*f.card, TABLE_LAYOUT);
        const Tree held = treeOf(again.fs());
        ASSERT_EQ(held.count(f006), 1u) << describe(held);
        for (const auto& e : held) {
            if (e.second.type != 1) continue;
            const u16 fid = e.first.back();
            const bool own = e.second.data == content(fid, e.second.size) ||
                             (e.first == f006 && e.second.data == update);
            EXPECT_TRUE(own) << std::hex << fid << " holds another file's data";
        }
    }

    // With room again, the table goes out before the rewrite, and both last.
    f.store.setCapacity(0x10000);
    s.write(f006, update);
    Session again(*f.card, TABLE_LAYOUT);
    EXPECT_EQ(readFile(again, f006), update);
    EXPECT_EQ(raised([&] { again.fs().select(under(CONTAINER, 0xF002)); }), 0x6A82);
}
