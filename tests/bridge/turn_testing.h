// What the tests of the bridge's turns share: threads that tell each other where they are,
// the order things happened in, and cards that are plain addresses. Waits are bounded only so
// that a failure ends the run.
#pragma once

#include <jni.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "CardTurns.h"

namespace bridge_testing {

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
    bool isOpen() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_open;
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

// For what must happen while threads are held in the turns: a run where it does not ends
// here, since those threads would never let a join return.
inline void mustOpen(Latch& latch, const std::string& what) {
    if (latch.waitOpen()) return;
    std::fprintf(stderr, "stuck: %s\n", what.c_str());
    std::abort();
}

// Until `count` threads wait in the turns: a thread that was seen to wait there cannot have
// gone through yet, whatever the order the threads were scheduled in.
inline void mustWait(BRNC::APDUSupport::CTurns& turns, std::size_t count, const std::string& what) {
    const auto deadline = std::chrono::steady_clock::now() + GUARD;
    while (turns.waiting() < count) {
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "never went to wait: %s\n", what.c_str());
            std::abort();
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

// Until `happened` holds, for what must come about while threads are held in the turns, and
// may come about in more than one way.
template <typename Condition>
void mustHappen(Condition happened, const std::string& what) {
    const auto deadline = std::chrono::steady_clock::now() + GUARD;
    while (!happened()) {
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "never happened: %s\n", what.c_str());
            std::abort();
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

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

// One thread's identity: cards are the same when their addresses are. Counts how often it
// compared two cards.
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
        ++comparisons;
        return kept == card;
    }

    std::atomic<int> comparisons{0};

private:
    Kept& m_counts;
    bool m_failKeep;
};

// An identity whose comparisons, or whose keeping of a card, wait until the test lets them
// go on, as a JNI call may when its thread is descheduled.
class HeldIdentity : public AddressIdentity {
public:
    explicit HeldIdentity(Kept& counts) : AddressIdentity(counts) {}

    jobject keep(jobject card) override {
        if (holdKeeping) hold();
        return AddressIdentity::keep(card);
    }
    bool same(jobject kept, jobject card) override {
        if (holdComparing) hold();
        return AddressIdentity::same(kept, card);
    }

    bool holdKeeping = false;
    bool holdComparing = false;
    Latch held;
    Latch goOn;

private:
    void hold() {
        held.open();
        mustOpen(goOn, "a held identity let go");
    }
};

inline jobject cardAt(int& place) { return reinterpret_cast<jobject>(&place); }

const BRNC::APDUSupport::CCardTurn::Kind CREATION = BRNC::APDUSupport::CCardTurn::Kind::Creation;
const BRNC::APDUSupport::CCardTurn::Kind CALL = BRNC::APDUSupport::CCardTurn::Kind::Call;

}  // namespace bridge_testing
