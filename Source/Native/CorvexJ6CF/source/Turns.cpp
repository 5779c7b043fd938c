#include "Turns.h"

#include <condition_variable>

#include "BridgeErrors.h"

namespace BRNC {
namespace APDUSupport {

struct CTurns::Waiter {
    explicit Waiter(std::thread::id id) : thread(id) {}

    const std::thread::id thread;
    Waiter* next = nullptr;
    // Set, and the waiter woken, when the turn is handed to it; nobody else is woken.
    bool handed = false;
    std::condition_variable_any wakeUp;
};

void CTurns::take(Hold& held, Turn& turn) {
    const std::thread::id self = std::this_thread::get_id();
    if (turn.holder == std::thread::id()) {
        turn.holder = self;
        turn.depth = 1;
        return;
    }
    if (closesCircle(turn)) RaiseBridgeError(ERROR_WAIT_CIRCLE);
    Waiter me(self);
    // Entered before the queue, so that a failure here leaves nothing behind.
    m_waiting[self] = &turn;
    if (turn.last != nullptr)
        turn.last->next = &me;
    else
        turn.first = &me;
    turn.last = &me;
    // Once queued, the wait ends only by the hand-over: nothing can raise here, so no waiter
    // leaves its place and strands those behind it.
    while (!me.handed) me.wakeUp.wait(held);
}

void CTurns::end(Turn& turn) {
    Waiter* next = turn.first;
    if (next == nullptr) {
        turn.holder = std::thread::id();
        turn.depth = 0;
        return;
    }
    turn.first = next->next;
    if (turn.first == nullptr) turn.last = nullptr;
    m_waiting.erase(next->thread);
    turn.holder = next->thread;
    turn.depth = 1;
    next->handed = true;
    // The waiter cannot go before the lock is given up, so it is still there to be woken.
    next->wakeUp.notify_one();
}

std::size_t CTurns::waiting() {
    std::lock_guard<CShortLock> lock(m_lock);
    return m_waiting.size();
}

bool CTurns::closesCircle(const Turn& turn) const {
    const std::thread::id self = std::this_thread::get_id();
    const Turn* next = &turn;
    // Every circle is refused as it would close, so the chain of waits ends or comes back
    // here; the bound only keeps a walk from going round for good. A waiter also waits for
    // those ahead of it, but each of them holds the turn only once it is handed over, awake:
    // a circle through it closes when it next waits, and is refused then.
    for (std::size_t step = 0; step <= m_waiting.size(); ++step) {
        if (next->holder == self) return true;
        auto waits = m_waiting.find(next->holder);
        if (waits == m_waiting.end()) return false;
        next = waits->second;
    }
    return false;
}

}  // namespace APDUSupport
}  // namespace BRNC
