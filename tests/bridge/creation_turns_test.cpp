// Token creations take turns per card: on one card one thread at a time, the thread that has
// the card going on with creations nested in its own, creations on other cards never waiting.
// Cards here are plain addresses; the bridge tells Java's apart with IsSameObject. Waits that
// would show a fault are bounded only so that a failure ends the run; no assertion depends on
// how long anything takes. Run it under ThreadSanitizer (LIBAPDU_TSAN) too.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "CreationTurns.h"

namespace {

using BRNC::APDUSupport::CCreationTurn;
using BRNC::APDUSupport::CCreationTurns;
using BRNC::APDUSupport::ICardIdentity;

const std::chrono::seconds GUARD(60);

class Latch {
public:
    void open() {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_open = true;
        }
        m_opened.notify_all();
    }
    bool waitOpen() {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_opened.wait_for(lock, GUARD, [this] { return m_open; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_opened;
    bool m_open = false;
};

// What happened, in the order it happened, whichever thread it happened on.
class Events {
public:
    void add(const std::string& event) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_events.push_back(event);
    }
    std::vector<std::string> list() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_events;
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_events;
};

// The references the turns keep, over all threads.
struct Kept {
    std::atomic<int> kept{0};
    std::atomic<int> released{0};
};

// One thread's identity: cards are the same when their addresses are. Opens `foundTaken`
// when the thread finds its card among those being created on.
class AddressIdentity : public ICardIdentity {
public:
    explicit AddressIdentity(Kept& counts, bool failKeep = false)
        : m_counts(counts), m_failKeep(failKeep) {}

    jobject keep(jobject card) override {
        if (m_failKeep) throw std::runtime_error("no reference to be had");
        ++m_counts.kept;
        return card;
    }
    void release(jobject) override { ++m_counts.released; }
    bool same(jobject kept, jobject card) override {
        if (kept != card) return false;
        foundTaken.open();
        return true;
    }

    Latch foundTaken;

private:
    Kept& m_counts;
    bool m_failKeep;
};

jobject cardAt(int& place) { return reinterpret_cast<jobject>(&place); }

TEST(CreationTurnsTest, AnotherThreadOnTheSameCardWaitsForTheOutermostCreationToEnd) {
    CCreationTurns turns;
    Kept counts;
    int card = 0;
    Events events;
    AddressIdentity mine(counts);
    std::unique_ptr<CCreationTurn> outer(new CCreationTurn(turns, mine, cardAt(card)));
    {
        // Java code in the card's transmit opening a token on the same card.
        CCreationTurn nested(turns, mine, cardAt(card));
        events.add("nested began");
    }
    AddressIdentity theirs(counts);
    std::thread second([&] {
        CCreationTurn turn(turns, theirs, cardAt(card));
        events.add("second began");
    });
    // The second thread found the card taken and, under the turns' lock, went to wait: the
    // outer creation cannot end before it waits.
    EXPECT_TRUE(theirs.foundTaken.waitOpen());
    events.add("outer ended");
    outer.reset();
    second.join();
    EXPECT_EQ(events.list(),
              (std::vector<std::string>{"nested began", "outer ended", "second began"}));
    // One reference for each creation that took the card, the nested one none of its own.
    EXPECT_EQ(counts.kept.load(), 2);
    EXPECT_EQ(counts.released.load(), 2);
}

TEST(CreationTurnsTest, ACreationOnAnotherCardNeverWaits) {
    CCreationTurns turns;
    Kept counts;
    int hanging = 0;
    int other = 0;
    Events events;
    Latch taken;
    Latch otherDone;
    std::thread first([&] {
        AddressIdentity identity(counts);
        CCreationTurn turn(turns, identity, cardAt(hanging));
        taken.open();
        // A card that hangs in its transmit, until the other creation is through.
        otherDone.waitOpen();
        events.add("hanging ended");
    });
    EXPECT_TRUE(taken.waitOpen());
    {
        AddressIdentity identity(counts);
        CCreationTurn turn(turns, identity, cardAt(other));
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
        CCreationTurns turns;
        Kept counts;
        int card = 0;
        AddressIdentity failing(counts, c.failKeep);
        EXPECT_THROW(
            {
                CCreationTurn turn(turns, failing, cardAt(card));
                throw std::runtime_error("probe failed");
            },
            std::runtime_error);
        EXPECT_EQ(counts.kept.load(), counts.released.load());
        AddressIdentity next(counts);
        std::thread other([&] { CCreationTurn turn(turns, next, cardAt(card)); });
        other.join();
        EXPECT_EQ(counts.kept.load(), counts.released.load());
    }
}

}  // namespace
