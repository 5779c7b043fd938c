// The DataStore layouts after a step that failed on the card, or that the card carried out
// while its answer was lost: a create that raised has stored nothing, a table is never made
// twice, and a file is never read or deleted through another file's name.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "card_session.h"
#include "table_objects.h"
#include "support/raised.h"

using namespace datastore_session;
using namespace testing_support;

namespace {

const path FILE_F001 = under(CONTAINER, 0xF001);
const path FILE_F000 = under(CONTAINER, 0xF000);

// The number the card gives the first command after `from` (its own count) that begins with
// `prefix`; 0 when none did.
std::size_t commandNumber(const simcards::SimulatedCard& card, std::size_t from, const bytes& prefix) {
    const std::size_t logged = card.log().size();
    for (std::size_t i = 0; i < logged; ++i) {
        const std::size_t number = card.commandCount() - logged + 1 + i;
        const bytes& c = card.log()[i].command;
        if (number > from && c.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), c.begin()))
            return number;
    }
    return 0;
}

const bytes DELETE_OBJECT = {0x80, 0x20, 0x20, 0x00};
const bytes COMMIT_NEW_TABLE = {0x80, 0x20, 0x50, 0x00, 0x04, 0x01, 0x00, 0x33, 0x33};

}  // namespace

TEST(DataStoreRecovery, ACreateWhoseTableCannotBeWrittenLeavesNothingAndARetryLasts) {
    Fixture f;
    Session s(*f.card, 2);
    FileCreatePath(s.adapter(), CONTAINER, CFileInfo(2, 0, 0, 0));
    const std::size_t objectsBefore = f.store.objects().size();
    // Room for the file's buffer, not for the table's 2 KB one after it.
    f.store.setCapacity(f.store.capacity() - f.store.freeMemory() + 64 + 100);

    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(raised([&] { s.createFile(CONTAINER, 0xF001, 64, true); }), 0x6400) << attempt;
        EXPECT_EQ(f.store.objects().size(), objectsBefore) << attempt;
        EXPECT_EQ(raised([&] { s.fs().select(FILE_F001); }), 0x6A82) << attempt;
    }

    f.store.setCapacity(0x10000);
    s.createFile(CONTAINER, 0xF001, 64, true);
    s.write(FILE_F001, content(1, 64));
    Session again(*f.card, 2);
    EXPECT_EQ(readFile(again, FILE_F001), content(1, 64));
}

TEST(DataStoreRecovery, ATableMadeWithoutItsHandleReachingTheLibraryIsFoundNotMadeTwice) {
    // Where the first table is committed on a blank store.
    std::size_t step = 0;
    {
        Fixture dry;
        Session s(*dry.card, 2);
        const std::size_t before = dry.card->commandCount();
        storeContainer(s);
        step = commandNumber(*dry.card, before, COMMIT_NEW_TABLE) - before;
        ASSERT_GT(step, 0u);
    }
    for (const u16 lost : {0x9000, 0x6A80}) {
        Fixture f;
        Tree written;
        {
            Session s(*f.card, 2);
            // The card makes the table, and its answer arrives without the handle.
            f.card->loseAnswerAt(f.card->commandCount() + step, lost);
            storeContainer(s);
            written = treeOf(s.fs());
        }
        EXPECT_EQ(tables(f.store), 1u) << std::hex << lost;
        Session again(*f.card, 2);
        EXPECT_EQ(treeOf(again.fs()), written) << std::hex << lost;
    }
}

TEST(DataStoreRecovery, TwoTablesAreMergedWhereTheyAgreeAndTheSecondGoesWithTheNextWrite) {
    // Root 1, folder E00E 2, file F001 3 below it; table 4 knows the folders, table 5 all.
    const Entries older = {{1, {0x3F00, 0x3F00}}, {2, {1, 0xE00E}}};
    Entries newer = older;
    newer[3] = {2, 0xF001};
    Fixture f;
    leaveStore(f.store, {{}, {}, content(3, 10)}, {older, newer});
    {
        Session s(*f.card, 2);
        EXPECT_EQ(readFile(s, {0xE00E, 0xF001}), content(3, 10));
        s.fs().select({0xE00E});
        s.fs().create(0xF002, CFileInfo(2, 0, 0, 0));
    }
    EXPECT_EQ(tables(f.store), 1u);
    Session again(*f.card, 2);
    EXPECT_EQ(readFile(again, {0xE00E, 0xF001}), content(3, 10));
    again.fs().select({0xE00E, 0xF002});
}

TEST(DataStoreRecovery, TwoTablesThatNameOneObjectDifferentlyAreNotGuessedBetween) {
    const Entries one = {{1, {0x3F00, 0x3F00}}, {2, {1, 0xF001}}};
    Entries other = one;
    other[2] = {1, 0xF002};
    Fixture f;
    leaveStore(f.store, {{}, content(2, 10)}, {one, other});
    Session s(*f.card, 2);
    EXPECT_EQ(raised([&] { s.fs().select({}); }), 0x6281);
}

TEST(DataStoreRecovery, ADeleteWhoseAnswerWasLostTakesItsRecordAlong) {
    for (const Layout& layout : LAYOUTS) {
        // With and without the card answering the question whether the object is still there.
        for (const bool askFails : {false, true}) {
            SCOPED_TRACE(std::string(layout.name) + (askFails ? ", question fails" : ""));
            Fixture f;
            f.store.setHandlePolicy(HandlePolicy::ReuseFreed);
            Session s(*f.card, layout.number);
            storeContainer(s);
            s.fs().select(FILE_F001);
            const std::size_t next = f.card->commandCount() + 1;
            f.card->loseAnswerAt(next, INJECTED);
            if (askFails) f.card->failAt(next + 1, INJECTED);
            EXPECT_EQ(raised([&] { s.fs().remove(); }), INJECTED);
            if (!askFails) {
                EXPECT_EQ(raised([&] { s.fs().select(FILE_F001); }), 0x6A82);
            }

            // The next file takes the freed handle: it is never read or deleted as F001.
            s.createFile(CONTAINER, 0xF000, 30, false);
            s.write(FILE_F000, content(0xF000, 30));
            EXPECT_EQ(raised([&] { s.fs().select(FILE_F001); }), 0x6A82);
            EXPECT_EQ(readFile(s, FILE_F000), content(0xF000, 30));
            const Tree believed = treeOf(s.fs());
            Session again(*f.card, layout.number);
            EXPECT_EQ(treeOf(again.fs()), believed) << describe(believed);
        }
    }
}

TEST(DataStoreRecovery, AFileStoredAnewIsNamedInTheTableBeforeAnythingElseSucceeds) {
    Fixture f;
    {
        Session s(*f.card, 2);
        storeContainer(s);
        s.createFile(CONTAINER, 0xF000, 3000, false);
    }
    // No room for a second copy: the rewrite deletes the object and stores it anew, and the
    // table that names the new handle is not written.
    f.store.setCapacity(f.store.capacity() - f.store.freeMemory() + 2500);
    Session s(*f.card, 2);
    s.fs().select(FILE_F000);
    const std::size_t before = f.card->commandCount();
    // OPEN WRITE BUFFER (6F00), DELETE OBJECT, OPEN WRITE BUFFER, 15 pieces, COMMIT OBJECT;
    // then the table's OPEN WRITE BUFFER.
    const std::size_t rewrite = 1 + 1 + 1 + 15 + 1;
    f.card->failAt(before + rewrite + 1, INJECTED);
    EXPECT_EQ(raised([&] { s.fs().write(bytes(3000, 0x66), 0); }), INJECTED);
    ASSERT_NE(commandNumber(*f.card, before, DELETE_OBJECT), 0u);

    EXPECT_EQ(readFile(s, FILE_F000), bytes(3000, 0x66));
    Session again(*f.card, 2);
    EXPECT_EQ(readFile(again, FILE_F000), bytes(3000, 0x66));
}

TEST(DataStoreRecovery, AFileStoredAnewUnderTheHandleItJustFreedKeepsItsName) {
    for (const Layout& layout : LAYOUTS) runCase([&] {
        SCOPED_TRACE(layout.name);
        Fixture f;
        f.store.setHandlePolicy(HandlePolicy::ReuseFreed);
        Session s(*f.card, layout.number);
        storeContainer(s);
        s.createFile(CONTAINER, 0xF000, 3000, false);
        // No room for a second copy: the rewrite deletes the object, and the card gives the
        // new one the handle just freed.
        f.store.setCapacity(f.store.capacity() - f.store.freeMemory() + 2500);
        s.write(FILE_F000, bytes(3000, 0x66));
        f.store.setCapacity(0x10000);
        EXPECT_EQ(readFile(s, FILE_F000), bytes(3000, 0x66));
        const Tree believed = treeOf(s.fs());
        Session again(*f.card, layout.number);
        EXPECT_EQ(treeOf(again.fs()), believed) << describe(believed);
    });
}
