// Both DataStore layouts after a command that may have changed the store while the question
// that should tell what it did failed too: a COMMIT as new or a DELETE whose answer was lost,
// followed by a listing that the card refused. Whatever reports success afterwards is there
// after reopening, and no object is taken for another.
#include <gtest/gtest.h>

#include <string>

#include "card_session.h"
#include "support/raised.h"
#include "table_objects.h"

using namespace datastore_session;
using namespace datastore_session::commands;
using namespace testing_support;

namespace {

const path FILE_F000 = under(CONTAINER, 0xF000);

// Loses the answer of the next command that `command` names and fails the listing after it.
void loseAnswerAndListing(Session& s, CommandMatch command) {
    s.faults().loseAnswer(std::move(command), INJECTED).fail(enumeration(), INJECTED);
}

}  // namespace

TEST(DataStoreUnseenChanges, ACommitWhoseCheckFailedLeavesNoObjectToHideTheFile) {
    struct Case {
        const char* name;
        u16 layout;
        // The store before, and the object whose COMMIT as new loses its answer.
        bool withContainer;
        CommandMatch commit;
    };
    const Case cases[] = {
        {"root of a blank store", 1, false, commitAsNew()},
        {"root of a blank store", 2, false, commitAsNew()},
        {"first table", 2, false, commitAsNew(TABLE_LABEL)},
        {"file", 1, true, commitAsNew()},
        {"file", 2, true, commitAsNew()},
    };
    for (const Case& c : cases) runCase([&] {
        SCOPED_TRACE(std::string(c.name) + ", layout " + std::to_string(c.layout));
        Fixture f;
        if (c.withContainer) {
            Session first(*f.card, c.layout);
            storeContainer(first);
        }
        Tree believed;
        {
            Session s(*f.card, c.layout);
            loseAnswerAndListing(s, c.commit);
            // The call fails, and the caller tries again.
            const auto store = [&] {
                if (!c.withContainer) storeContainer(s);
                storeFile(s, FILE_F000, content(0xF000, 50), true);
            };
            EXPECT_EQ(raised(store), INJECTED);
            EXPECT_TRUE(s.faults().fired());
            store();
            believed = treeOf(s.fs());
        }
        ASSERT_EQ(believed.count(FILE_F000), 1u);
        Session again(*f.card, c.layout);
        EXPECT_EQ(treeOf(again.fs()), believed) << describe(believed);
        EXPECT_EQ(readFile(again, FILE_F000), content(0xF000, 50));
        EXPECT_LE(tables(f.store), 1u);
    });
}

TEST(DataStoreUnseenChanges, AnObjectLeftByAnEarlierCommitIsNotTakenForANewOne) {
    for (const Layout& layout : LAYOUTS) runCase([&] {
        SCOPED_TRACE(layout.name);
        Fixture f;
        Session s(*f.card, layout.number);
        storeContainer(s);
        // An earlier create leaves an object of the file's size, label and privacy.
        loseAnswerAndListing(s, commitAsNew());
        EXPECT_EQ(raised([&] { storeFile(s, FILE_F000, content(0xF000, 80), true); }), INJECTED);
        storeFile(s, FILE_F000, content(0xF000, 80), true);

        // No room for a second copy: the rewrite deletes the object to store it anew, and the
        // card refuses that COMMIT as new.
        f.store.setCapacity(f.store.capacity() - f.store.freeMemory() + 40);
        s.faults().fail(commitAsNew(), INJECTED);
        const bytes update(80, 0x77);
        const int code = raised([&] { s.write(FILE_F000, update); });
        EXPECT_TRUE(s.faults().fired());
        f.store.setCapacity(0x10000);
        // The file holds what was written when the write succeeded; after a failure its old
        // bytes or the new ones, unless its object had to go (the rewrite deleted it and could
        // not store it again).
        const auto holdsOldOrNew = [&](Session& session) {
            const Tree tree = treeOf(session.fs());
            const auto file = tree.find(FILE_F000);
            if (file == tree.end()) {
                EXPECT_NE(code, NO_ERROR);
                return;
            }
            if (code == NO_ERROR) {
                EXPECT_EQ(file->second.data, update);
            } else {
                EXPECT_TRUE(file->second.data == update || file->second.data == content(0xF000, 80));
            }
        };
        holdsOldOrNew(s);
        const Tree believed = treeOf(s.fs());
        Session again(*f.card, layout.number);
        EXPECT_EQ(treeOf(again.fs()), believed) << describe(believed);
        holdsOldOrNew(again);
    });
}

TEST(DataStoreUnseenChanges, AFolderWhoseRemovalWasNotLearntTakesNoFile) {
    const path folder = {0xE00E, 0x0B00, 0xCC02};
    const path file = under(folder, 0xF001);
    for (const Layout& layout : LAYOUTS) {
        // The caller selects the folder again before storing the file, or stores it in the
        // folder that is still selected.
        for (const bool selectsAgain : {true, false}) runCase([&] {
            SCOPED_TRACE(std::string(layout.name) + (selectsAgain ? ", selected again" : ", still selected"));
            Fixture f;
            f.store.setHandlePolicy(HandlePolicy::ReuseFreed);
            Tree believed;
            int code = NO_ERROR;
            {
                Session s(*f.card, layout.number);
                storeContainer(s);
                FileCreatePath(s.adapter(), folder, CFileInfo(2, 0, 0, 0));
                s.fs().select(folder);
                loseAnswerAndListing(s, anyDelete());
                EXPECT_EQ(raised([&] { s.fs().remove(); }), INJECTED);
                EXPECT_TRUE(s.faults().fired());

                code = raised([&] {
                    if (selectsAgain) {
                        storeFile(s, file, content(1, 30), false);
                    } else {
                        s.fs().create(0xF001, FileMakeFileInfo(s.adapter(), 30, false));
                        s.write(file, content(1, 30));
                    }
                });
                believed = treeOf(s.fs());
            }
            Session again(*f.card, layout.number);
            EXPECT_EQ(treeOf(again.fs()), believed) << describe(believed);
            if (code == NO_ERROR) {
                EXPECT_EQ(readFile(again, file), content(1, 30));
            }
        });
    }
}
