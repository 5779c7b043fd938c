// Token creations take turns per card: on one card one thread at a time, the thread that has
// the card going on with creations nested in its own, creations on other cards never waiting,
// and a creation whose wait would close a circle of cards refused at once. Cards here are
// plain addresses; the bridge tells Java's apart with IsSameObject. Waits that would show a
// fault are bounded only so that a failure ends the run; no assertion depends on how long
// anything takes. Run it under ThreadSanitizer (LIBAPDU_TSAN) too.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "BridgeErrors.h"
#include "CardTurns.h"
#include "bridge_raised.h"
#include "turn_testing.h"

namespace {

using BRNC::APDUSupport::CCardTurn;
using BRNC::APDUSupport::CCardTurns;
using BRNC::APDUSupport::CTurns;
using BRNC::APDUSupport::ERROR_WAIT_CIRCLE;
using bridge_testing::AddressIdentity;
using bridge_testing::bridgeRaised;
using bridge_testing::cardAt;
using bridge_testing::CREATION;
using bridge_testing::Events;
using bridge_testing::Kept;
using bridge_testing::Latch;
using bridge_testing::mustOpen;
using bridge_testing::mustWait;

TEST(CreationTurnsTest, AnotherThreadOnTheSameCardWaitsForTheOutermostCreationToEnd) {
    CTurns turns;
    CCardTurns creations(turns);
    Kept counts;
    int card = 0;
    Events events;
    AddressIdentity mine(counts);
    std::unique_ptr<CCardTurn> outer(new CCardTurn(creations, mine, cardAt(card), CREATION));
    {
        // Java code in the card's transmit opening a token on the same card.
        CCardTurn nested(creations, mine, cardAt(card), CREATION);
        events.add("nested began");
    }
    AddressIdentity theirs(counts);
    std::thread second([&] {
        CCardTurn turn(creations, theirs, cardAt(card), CREATION);
        events.add("second began");
    });
    // The second thread found the card taken and went to wait: the outer creation cannot end
    // before it waits.
    mustWait(turns, 1, "the second creation");
    events.add("outer ended");
    outer.reset();
    second.join();
    EXPECT_EQ(events.list(),
              (std::vector<std::string>{"nested began", "outer ended", "second began"}));
    // One reference to the card, kept while creations have it or wait for it: the second
    // creation had the card handed over, and the nested one went on in the outer one's turn.
    EXPECT_EQ(counts.kept.load(), 1);
    EXPECT_EQ(counts.released.load(), 1);
}

TEST(CreationTurnsTest, ACreationOnAnotherCardNeverWaits) {
    CTurns turns;
    CCardTurns creations(turns);
    Kept counts;
    int hanging = 0;
    int other = 0;
    Events events;
    Latch taken;
    Latch otherDone;
    std::thread first([&] {
        AddressIdentity identity(counts);
        CCardTurn turn(creations, identity, cardAt(hanging), CREATION);
        taken.open();
        // A card that hangs in its transmit, until the other creation is through.
        otherDone.waitOpen();
        events.add("hanging ended");
    });
    EXPECT_TRUE(taken.waitOpen());
    {
        AddressIdentity identity(counts);
        CCardTurn turn(creations, identity, cardAt(other), CREATION);
        events.add("other began");
    }
    otherDone.open();
    first.join();
    EXPECT_EQ(events.list(), (std::vector<std::string>{"other began", "hanging ended"}));
    EXPECT_EQ(counts.kept.load(), counts.released.load());
}

// However a creation ends, its card is free for the next one and nothing it kept is left.
TEST(CreationTurnsTest, AFailedCreationLeavesItsCardFree) {
    const struct {
        const char* name;
        bool failKeep;
    } cases[] = {
        {"the card cannot be kept", true},
        {"the creation raises", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTurns turns;
        CCardTurns creations(turns);
        Kept counts;
        int card = 0;
        AddressIdentity failing(counts, c.failKeep);
        EXPECT_THROW(
            {
                CCardTurn turn(creations, failing, cardAt(card), CREATION);
                throw std::runtime_error("probe failed");
            },
            std::runtime_error);
        EXPECT_EQ(counts.kept.load(), counts.released.load());
        AddressIdentity next(counts);
        std::thread other([&] { CCardTurn turn(creations, next, cardAt(card), CREATION); });
        other.join();
        EXPECT_EQ(counts.kept.load(), counts.released.load());
    }
}

// A circle of `size` cards: thread i creates on card i and, inside that creation, on card
// i + 1. The threads but the last go to wait for the next card, one after the other; the last
// one's wait for card 0 would close the circle and is refused at once, keeping nothing. Its
// own creation then ends, and the others go on in turn, each as the next card comes free.
TEST(CreationTurnsTest, ACreationWhoseWaitWouldCloseACircleOfCardsIsRefusedAtOnce) {
    for (std::size_t size : {2u, 3u}) {
        SCOPED_TRACE(std::to_string(size) + " cards");
        CTurns turns;
        CCardTurns creations(turns);
        Kept counts;
        std::vector<int> cards(size);
        std::vector<std::unique_ptr<AddressIdentity>> identities;
        std::vector<std::unique_ptr<Latch>> outerTaken;
        std::vector<std::unique_ptr<Latch>> goInner;
        std::vector<std::unique_ptr<Latch>> ended;
        for (std::size_t i = 0; i < size; ++i) {
            identities.emplace_back(new AddressIdentity(counts));
            outerTaken.emplace_back(new Latch());
            goInner.emplace_back(new Latch());
            ended.emplace_back(new Latch());
        }
        Events events;
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < size; ++i) {
            threads.emplace_back([&, i] {
                const std::string name = std::to_string(i);
                std::unique_ptr<CCardTurn> outer(
                    new CCardTurn(creations, *identities[i], cardAt(cards[i]), CREATION));
                outerTaken[i]->open();
                goInner[i]->waitOpen();
                const long long raised = bridgeRaised([&] {
                    CCardTurn inner(creations, *identities[i], cardAt(cards[(i + 1) % size]), CREATION);
                    events.add("inner " + name + " began");
                });
                if (raised == ERROR_WAIT_CIRCLE) events.add("inner " + name + " refused");
                events.add("outer " + name + " ends");
                outer.reset();
                ended[i]->open();
            });
        }
        for (std::size_t i = 0; i < size; ++i) mustOpen(*outerTaken[i], "outer creations");
        for (std::size_t i = 0; i + 1 < size; ++i) {
            goInner[i]->open();
            // Found the next card taken and went to wait.
            mustWait(turns, i + 1, "inner creation " + std::to_string(i));
        }
        goInner[size - 1]->open();
        for (std::size_t i = 0; i < size; ++i) mustOpen(*ended[i], "circle of creations");
        for (std::thread& t : threads) t.join();

        std::vector<std::string> expected;
        const std::string last = std::to_string(size - 1);
        expected.push_back("inner " + last + " refused");
        expected.push_back("outer " + last + " ends");
        for (std::size_t i = size - 1; i-- > 0;) {
            expected.push_back("inner " + std::to_string(i) + " began");
            expected.push_back("outer " + std::to_string(i) + " ends");
        }
        EXPECT_EQ(events.list(), expected);
        // Each card was kept once, by its outer creation: the inner creations that waited had
        // it handed over, and the refused one kept nothing.
        EXPECT_EQ(counts.kept.load(), static_cast<int>(size));
        EXPECT_EQ(counts.released.load(), counts.kept.load());
        // Nothing of the circle is left: every card is free for a creation that waits for
        // nothing.
        for (std::size_t i = 0; i < size; ++i) {
            AddressIdentity fresh(counts);
            std::thread after([&] { CCardTurn turn(creations, fresh, cardAt(cards[i]), CREATION); });
            after.join();
        }
        EXPECT_EQ(counts.released.load(), counts.kept.load());
    }
}

// A creation that fails while others wait for its card lets them go on.
TEST(CreationTurnsTest, ACreationThatFailsWhileOthersWaitLetsThemGoOn) {
    CTurns turns;
    CCardTurns creations(turns);
    Kept counts;
    int card = 0;
    Events events;
    Latch taken;
    Latch fail;
    Latch failed;
    // Kept by the failing creation, the card goes on to the waiters after that thread is gone:
    // what kept it outlives it.
    AddressIdentity failingIdentity(counts);
    std::thread failing([&] {
        EXPECT_THROW(
            {
                CCardTurn turn(creations, failingIdentity, cardAt(card), CREATION);
                taken.open();
                fail.waitOpen();
                events.add("failed");
                throw std::runtime_error("probe failed");
            },
            std::runtime_error);
        failed.open();
    });
    mustOpen(taken, "the failing creation");
    const int WAITERS = 2;
    std::vector<std::unique_ptr<AddressIdentity>> identities;
    std::vector<std::unique_ptr<Latch>> done;
    std::vector<std::thread> waiters;
    for (int i = 0; i < WAITERS; ++i) {
        identities.emplace_back(new AddressIdentity(counts));
        done.emplace_back(new Latch());
    }
    for (int i = 0; i < WAITERS; ++i) {
        waiters.emplace_back([&, i] {
            {
                CCardTurn turn(creations, *identities[i], cardAt(card), CREATION);
                events.add("waiter began");
            }
            done[i]->open();
        });
    }
    mustWait(turns, WAITERS, "the waiters");
    fail.open();
    mustOpen(failed, "the failing creation's end");
    for (int i = 0; i < WAITERS; ++i) mustOpen(*done[i], "a waiter after the failure");
    failing.join();
    for (std::thread& t : waiters) t.join();
    EXPECT_EQ(events.list(),
              (std::vector<std::string>{"failed", "waiter began", "waiter began"}));
    // The failed creation's card went on to the waiters, kept all the while.
    EXPECT_EQ(counts.kept.load(), 1);
    EXPECT_EQ(counts.released.load(), counts.kept.load());
}

}  // namespace
