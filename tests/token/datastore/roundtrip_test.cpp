// Both DataStore layouts on the stateful simulated card: what one session stores, a new
// session reads back, whatever handles the card gives; and after a failure at any step of
// create, write or remove, what the facet believes is what the card holds.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "card_session.h"
#include "support/raised.h"

using namespace datastore_session;
using namespace testing_support;

TEST(DataStoreRoundTrip, WhatOneSessionStoresTheNextReadsBack) {
    for (const Layout& layout : LAYOUTS) {
        // Above FF only the table layout can go: a label keeps one byte of its folder's handle.
        std::vector<HandlePolicy> policies = {HandlePolicy::Sequential, HandlePolicy::ReuseFreed};
        if (layout.number == 2) policies.push_back(HandlePolicy::AboveFF);
        for (HandlePolicy policy : policies) {
            Fixture f;
            f.store.setHandlePolicy(policy);
            Tree written;
            {
                Session s(*f.card, layout.number);
                storeContainer(s);
                // A partial write keeps the rest of the file.
                s.write(under(CONTAINER, 0xF003), bytes(10, 0xEE), 500);
                written = treeOf(s.fs());
            }
            Session again(*f.card, layout.number);
            const Tree read = treeOf(again.fs());
            EXPECT_EQ(read, written) << layout.name << "\n" << describe(read) << "--\n" << describe(written);
            bytes header(2048);
            again.fs().select(under(CONTAINER, 0xF003));
            again.fs().read(header, 0);
            bytes expected = content(0xF003, 2048);
            std::fill(expected.begin() + 500, expected.begin() + 510, 0xEE);
            EXPECT_EQ(header, expected) << layout.name;
        }
    }
}

TEST(DataStoreRoundTrip, ReusedHandlesPutChildrenBeforeTheirFolders) {
    for (const Layout& layout : LAYOUTS) {
        Fixture f;
        f.store.setHandlePolicy(HandlePolicy::ReuseFreed);
        Tree written;
        {
            Session s(*f.card, layout.number);
            FileCreatePath(s.adapter(), {0xE00E, 0x0B00, 0xCC02}, CFileInfo(2, 0, 0, 0));
            FileCreatePath(s.adapter(), CONTAINER, CFileInfo(2, 0, 0, 0));
            s.fs().select({0xE00E, 0x0B00, 0xCC02});
            s.fs().remove();
            // The file takes the handle CC02 had, below that of its own folder CC01.
            s.createFile(CONTAINER, 0xF001, 30, false);
            s.write(under(CONTAINER, 0xF001), content(1, 30));
            written = treeOf(s.fs());
        }
        Session again(*f.card, layout.number);
        EXPECT_EQ(treeOf(again.fs()), written) << layout.name;
    }
}

TEST(DataStoreRoundTrip, HandlesALayoutCannotNameAreRefusedAndLeaveNothingBehind) {
    struct Case {
        u16 layout;
        HandlePolicy policy;
    };
    // The label layout keeps a parent's handle in one byte; the table names 512 handles.
    for (const Case& c : {Case{1, HandlePolicy::AboveFF}, Case{1, HandlePolicy::From512},
                          Case{2, HandlePolicy::From512}}) {
        Fixture f;
        f.store.setHandlePolicy(c.policy);
        Session s(*f.card, c.layout);
        EXPECT_EQ(raised([&] { FileCreatePath(s.adapter(), CONTAINER, CFileInfo(2, 0, 0, 0)); }), 0x6400);
        const Tree seen = treeOf(s.fs());
        EXPECT_EQ(seen.size(), 1u) << c.layout;
        Session again(*f.card, c.layout);
        EXPECT_EQ(treeOf(again.fs()), seen) << c.layout;
    }
}

namespace {

// How the injected failure meets the card: the command has no effect and is answered with
// an error, or the card carries it out and its answer is lost on the way back; and the
// question the library asks after a lost answer (or whatever it sends next) may fail too.
enum class Failure { NoEffect, LostAnswer, LostAnswerAndNextFails };

void failStep(u16 layout, HandlePolicy policy, const std::function<void(Session&)>& prepare,
              const std::function<void(Session&)>& operation, const char* name,
              u32 freeAfterPreparing, Failure failure, std::size_t n, std::size_t& commands) {
    {
        Fixture f;
        f.store.setHandlePolicy(policy);
        {
            Session s(*f.card, layout);
            prepare(s);
        }
        f.store.setCapacity(f.store.capacity() - f.store.freeMemory() + freeAfterPreparing);
        Session s(*f.card, layout);
        treeOf(s.fs());  // loads the store before the failure is armed
        const std::size_t before = f.card->commandCount();
        if (n == 0) {
            // The run without a failure counts the commands.
            operation(s);
            commands = f.card->commandCount() - before;
            return;
        }
        if (failure == Failure::NoEffect)
            s.faults().fail(commands::nth(n), INJECTED);
        else
            s.faults().loseAnswer(commands::nth(n), INJECTED);
        if (failure == Failure::LostAnswerAndNextFails) s.faults().fail(commands::anyCommand(), INJECTED);
        // Some failures are absorbed (the memory query falls back to the status record; a
        // new object whose handle was lost is found on the card). A lost answer can leave
        // the card elsewhere (a SELECT of the application manager carried out), so that what
        // fails next is another command.
        const int code = raised([&] { operation(s); });
        // A failure meant for a command that the operation never sent does not wait for the
        // checks below.
        s.faults().clear();
        if (code != NO_ERROR && failure == Failure::NoEffect) {
            EXPECT_EQ(code, INJECTED) << name << " step " << n;
        }
        // A failed return from the application manager leaves the card there.
        s.reselect();
        const Tree believed = treeOf(s.fs());
        Session again(*f.card, layout);
        const Tree held = treeOf(again.fs());
        EXPECT_EQ(believed, held) << name << " layout " << layout << " step " << n << "\n"
                                  << describe(believed) << "--\n"
                                  << describe(held);
        std::size_t named = 0;
        std::size_t tables = 0;
        for (const auto& object : f.store.objects())
            if (object.second.label != 0x3333)
                ++named;
            else
                ++tables;
        // Every object the card holds is known, the root too once it is stored, and the
        // table layout never keeps a second table. A second fault may meet the delete that
        // takes a failed create's new object off the card again: that put-back is best
        // effort, and the object then stays behind, named by no table.
        if (failure == Failure::LostAnswerAndNextFails) {
            EXPECT_LE(held.size(), named != 0 ? named : 1) << name << " layout " << layout << " step " << n;
        } else {
            EXPECT_EQ(named != 0 ? named : 1, held.size()) << name << " layout " << layout << " step " << n;
        }
        EXPECT_LE(tables, 1u) << name << " step " << n;
    }
}

// Runs `operation` on a card prepared by `prepare` with its n-th command failing, for every
// command the operation sends and both kinds of failure; after each failure the facet's
// view must be the card's, as a new session reads it.
void failEachStep(u16 layout, const std::function<void(Session&)>& prepare,
                  const std::function<void(Session&)>& operation, const char* name,
                  u32 freeAfterPreparing = 0x10000) {
    const char* const described[] = {" without effect", " answer lost", " answer lost, next failed"};
    for (HandlePolicy policy : {HandlePolicy::Sequential, HandlePolicy::ReuseFreed}) {
        for (Failure failure : {Failure::NoEffect, Failure::LostAnswer, Failure::LostAnswerAndNextFails}) {
            std::size_t commands = 0;
            for (std::size_t n = 0; n <= commands; ++n) {
                SCOPED_TRACE(std::string(name) + " layout " + std::to_string(layout) + " step " +
                             std::to_string(n) + described[static_cast<int>(failure)] +
                             (policy == HandlePolicy::ReuseFreed ? ", handles reused" : ""));
                try {
                    failStep(layout, policy, prepare, operation, name, freeAfterPreparing, failure, n,
                             commands);
                } catch (const IException& e) {
                    ADD_FAILURE() << "raised " << std::hex << e.code();
                    return;
                }
            }
            EXPECT_GT(commands, 0u) << name;
        }
    }
}

}  // namespace

TEST(DataStoreFailures, AfterAFailedStepTheRecordsStillMatchTheCard) {
    const auto nothing = [](Session&) {};
    const auto container = [](Session& s) { storeContainer(s); };
    for (const Layout& layout : LAYOUTS) {
        failEachStep(layout.number, nothing,
                     [](Session& s) { FileCreatePath(s.adapter(), CONTAINER, CFileInfo(2, 0, 0, 0)); },
                     "create on a blank store");
        failEachStep(layout.number, container,
                     [](Session& s) { s.createFile(CONTAINER, 0xF000, 300, true); },
                     "create a file");
        failEachStep(layout.number, container,
                     [](Session& s) { s.write(under(CONTAINER, 0xF003), bytes(10, 0x55), 700); },
                     "write");
        failEachStep(layout.number, container,
                     [](Session& s) {
                         s.fs().select(under(CONTAINER, 0xF006));
                         s.fs().remove();
                     },
                     "remove");
        // A card without room for a second copy of the file: its rewrite deletes it and
        // stores it anew. (The table layout needs room for a table buffer afterwards.)
        failEachStep(layout.number,
                     [](Session& s) {
                         storeContainer(s);
                         s.createFile(CONTAINER, 0xF000, 3000, false);
                     },
                     [](Session& s) { s.write(under(CONTAINER, 0xF000), bytes(3000, 0x66)); },
                     "rewrite by re-creation", 2500);
    }
}
