// The table layout's own tree after failures: a second table object that an interrupted
// session left, a table entry that names what is no file, and a table that the card has no
// room to take. Whatever the card does with freed handles, no file is shown, written or
// deleted under another file's name, in the session or after reopening.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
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

TEST(DataStoreTwoTables, NoNewObjectStaysUnderAHandleThatAnExtraTableStillNames) {
    // An extra table that also names a handle no object has, which the card gives the next
    // new object; the card refuses the extra table's delete once or twice. Once refused,
    // the table write after the new object deletes it; twice, the new object cannot stay.
    struct Case {
        const char* name;
        // F002 stored anew for want of room, or a new file F003.
        bool storedAnew;
        int refusals;
    };
    const Case cases[] = {
        {"new file, one refusal", false, 1},
        {"new file, two refusals", false, 2},
        {"file stored anew, one refusal", true, 1},
        {"file stored anew, two refusals", true, 2},
    };
    const path f002 = {0xF002};
    const path f003 = {0xF003};
    for (const Case& c : cases) runCase([&] {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.store.setHandlePolicy(HandlePolicy::ReuseFreed);
        // New file: root 1, F002 2, the table 3, the extra table 4, which names 5 F009.
        // Stored anew: root 1, F002 3, the table 4, the extra table 5, which names 2 F009; F002
        // is too large for a second copy beside it.
        const u16 f002Handle = c.storedAnew ? 3 : 2;
        const u16 named = c.storedAnew ? 2 : 5;
        const u16 extra = c.storedAnew ? 5 : 4;
        const std::size_t f002Size = c.storedAnew ? 3000 : 10;
        const Entries tree = {{1, {0x3F00, 0x3F00}}, {f002Handle, {1, 0xF002}}};
        Entries extraTree = tree;
        extraTree[named] = {1, 0xF009};
        f.store.putObject(1, OBJECT_LABEL, 0, {});
        f.store.putObject(f002Handle, OBJECT_LABEL, 0, content(0xF002, f002Size));
        f.store.putObject(static_cast<u16>(extra - 1), TABLE_LABEL, 0, tableOf(tree));
        f.store.putObject(extra, TABLE_LABEL, 0, tableOf(extraTree));
        if (c.storedAnew) f.store.setCapacity(f.store.capacity() - f.store.freeMemory() + 2500);
        const auto objectsBefore = f.store.objects();

        const bytes update(f002Size, 0x22);
        int code = NO_ERROR;
        {
            Session s(*f.card, TABLE_LAYOUT);
            for (int i = 0; i < c.refusals; ++i) s.faults().fail(deleteOf(extra), INJECTED);
            code = raised([&] {
                if (c.storedAnew)
                    s.write(f002, update);
                else
                    storeFile(s, f003, content(0xF003, 30), false);
            });
            EXPECT_TRUE(s.faults().fired());
        }
        // No table object on the card names the new object's handle as another file.
        if (f.store.objects().count(named) != 0) {
            EXPECT_EQ(f.store.objects().count(extra), 0u)
                << "the extra table stayed beside the new object";
        }

        Session again(*f.card, TABLE_LAYOUT);
        Tree shown;
        ASSERT_EQ(raised([&] { shown = treeOf(again.fs()); }), NO_ERROR)
            << "the store became unreadable";
        EXPECT_EQ(shown.count({0xF009}), 0u);
        if (c.refusals == 1) {
            EXPECT_EQ(code, NO_ERROR);
            const path written = c.storedAnew ? f002 : f003;
            EXPECT_EQ(readFile(again, written), c.storedAnew ? update : content(0xF003, 30));
        } else {
            EXPECT_NE(code, NO_ERROR);
        }
        if (!c.storedAnew) {
            EXPECT_EQ(readFile(again, f002), content(0xF002, f002Size));
            if (code != NO_ERROR) {
                EXPECT_EQ(f.store.objects().size(), objectsBefore.size())
                    << "the refused create stored something";
                EXPECT_EQ(raised([&] { again.fs().select(f003); }), 0x6A82);
                // Once the card deletes the extra table, the create goes through.
                storeFile(again, f003, content(0xF003, 30), false);
                Session later(*f.card, TABLE_LAYOUT);
                EXPECT_EQ(readFile(later, f003), content(0xF003, 30));
                EXPECT_EQ(readFile(later, f002), content(0xF002, f002Size));
                EXPECT_EQ(tables(f.store), 1u);
            }
        } else if (code != NO_ERROR && shown.count(f002) != 0) {
            // A file stored anew is lost when a later step fails; it is never shown otherwise
            // than old.
            EXPECT_EQ(shown.at(f002).data, content(0xF002, f002Size));
        }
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

namespace {

// The container with these files, stored while the card had room, on a card that reuses
// freed handles and is then left with `free` bytes.
void fillThenTighten(Fixture& f, const std::vector<std::pair<u16, std::size_t>>& files, u32 free) {
    f.store.setHandlePolicy(HandlePolicy::ReuseFreed);
    Session s(*f.card, TABLE_LAYOUT);
    FileCreatePath(s.adapter(), CONTAINER, CFileInfo(2, 0, 0, 0));
    for (const auto& file : files) storeFile(s, under(CONTAINER, file.first), content(file.first, file.second), false);
    f.store.setCapacity(f.store.capacity() - f.store.freeMemory() + free);
}

// Whether the card, opened afresh, shows `fid` with the data it was stored with or the data
// of a rewrite, and not the data of any other file.
void expectOldOrNew(Session& s, u16 fid, std::size_t size, const bytes& rewrite) {
    const path file = under(CONTAINER, fid);
    bytes shown;
    const int code = raised([&] { shown = readFile(s, file); });
    ASSERT_EQ(code, NO_ERROR) << std::hex << fid << " is gone";
    EXPECT_TRUE(shown == content(fid, size) || shown == rewrite) << std::hex << fid << " holds another file's data";
}

}  // namespace

TEST(DataStoreTableOnAFullCard, ANewObjectNeverTakesTheNameThatTheCardsTableStillGivesItsHandle) {
    // A freed handle that the card's table still names: left by a remove whose table could
    // not be written, or by a rewrite that stored its file anew under another handle and
    // could not write the table. In a later session another file's rewrite meets no room
    // for a second copy, and the card would give its new object that handle.
    struct Case {
        const char* name;
        std::vector<std::pair<u16, std::size_t>> files;
        // Removed while the table still fits, before the card is left with 500 bytes.
        std::vector<u16> removedWithRoom;
        std::function<void(Session&)> earlier;
        // The file whose rewrite the later session tries, and the file whose name it must
        // not take.
        u16 rewritten;
        std::size_t size;
        u16 named;
    };
    const Case cases[] = {
        {"a remove whose table could not be written", {{0xF002, 100}, {0xF005, 1000}}, {},
         [](Session& s) {
             s.fs().select(under(CONTAINER, 0xF002));
             EXPECT_EQ(raised([&] { s.fs().remove(); }), 0x6400);
         },
         0xF005, 1000, 0xF002},
        {"a file stored anew whose table could not be written",
         {{0xF002, 100}, {0xF005, 1000}, {0xF006, 800}}, {0xF002},
         [](Session& s) {
             // F005 goes under the handle F002 had; the table still names its old one.
             EXPECT_EQ(raised([&] { s.write(under(CONTAINER, 0xF005), bytes(1000, 0x55)); }), 0x6400);
         },
         0xF006, 800, 0xF005},
    };
    for (const Case& c : cases) runCase([&] {
        SCOPED_TRACE(c.name);
        Fixture f;
        fillThenTighten(f, c.files, 0x10000);
        {
            Session s(*f.card, TABLE_LAYOUT);
            for (u16 fid : c.removedWithRoom) {
                s.fs().select(under(CONTAINER, fid));
                s.fs().remove();
            }
        }
        f.store.setCapacity(f.store.capacity() - f.store.freeMemory() + 500);
        {
            Session first(*f.card, TABLE_LAYOUT);
            c.earlier(first);
        }
        const bytes update(c.size, 0x66);
        {
            Session second(*f.card, TABLE_LAYOUT);
            EXPECT_EQ(raised([&] { second.write(under(CONTAINER, c.rewritten), update); }), 0x6400);
        }
        Session again(*f.card, TABLE_LAYOUT);
        bytes shown;
        const int code = raised([&] { shown = readFile(again, under(CONTAINER, c.named)); });
        EXPECT_EQ(code, 0x6A82) << "shows " << std::hex << c.named << " with " << shown.size() << " bytes";
        expectOldOrNew(again, c.rewritten, c.size, update);
    });
}

TEST(DataStoreTableOnAFullCard, RemovesFreeTheCardUntilTheTableFitsAgain) {
    // Four files of 600 bytes and 300 bytes free: the table's 2 KB buffer fits only once
    // three of them are gone.
    const std::vector<std::pair<u16, std::size_t>> files = {
        {0xF001, 600}, {0xF002, 600}, {0xF003, 600}, {0xF004, 600}};
    for (const bool sessionPerRemove : {false, true}) runCase([&] {
        SCOPED_TRACE(sessionPerRemove ? "a session per remove" : "one session");
        Fixture f;
        fillThenTighten(f, files, 300);
        auto s = std::make_unique<Session>(*f.card, TABLE_LAYOUT);
        for (u16 fid : {0xF001, 0xF002, 0xF003}) {
            if (sessionPerRemove) s = std::make_unique<Session>(*f.card, TABLE_LAYOUT);
            const u32 before = f.store.freeMemory();
            s->fs().select(under(CONTAINER, fid));
            const int code = raised([&] { s->fs().remove(); });
            EXPECT_EQ(f.store.freeMemory(), before + 600) << std::hex << fid << " answered " << code;
        }
        storeFile(*s, under(CONTAINER, 0xF005), content(0xF005, 40), false);

        Session again(*f.card, TABLE_LAYOUT);
        for (u16 fid : {0xF001, 0xF002, 0xF003})
            EXPECT_EQ(raised([&] { again.fs().select(under(CONTAINER, fid)); }), 0x6A82) << std::hex << fid;
        EXPECT_EQ(readFile(again, under(CONTAINER, 0xF004)), content(0xF004, 600));
        EXPECT_EQ(readFile(again, under(CONTAINER, 0xF005)), content(0xF005, 40));
    });
}
