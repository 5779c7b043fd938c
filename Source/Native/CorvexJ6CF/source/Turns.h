// Who has a turn on what, and who waits for whose. Every wait of the bridge's own (a creation
// or a call for its card, and a call for its token) goes through here, so each one is known: a
// wait that would close a circle, each thread waiting for the next and the last for the first,
// is refused at once instead of holding all of them for good. Such circles run through Java
// code: the transmit of a card whose turn a thread has opens a token, or calls on one, while
// another thread has that turn. Waits of Java's own (monitors, latches) are not seen here.
//
// Waits are served in the order they began. A turn that ends goes straight to the first of
// those waiting for it, so a thread that has just had the turn and asks again, or one that
// comes new, finds it taken and waits behind them: on a real card, where one step takes
// hundreds of milliseconds, a thread that kept losing the race to the card would wait for
// minutes.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <thread>

#include "ShortLock.h"

namespace BRNC {
namespace APDUSupport {

class CTurns {
public:
    // A thread waiting for a turn; it lives on that thread's stack while it waits.
    struct Waiter;

    // Something that one thread at a time has a turn on.
    struct Turn {
        // Nobody (the default id) while the turn is free; a turn with waiters is never free.
        std::thread::id holder;
        // The holder's turns on it, nested in one another.
        unsigned depth = 0;
        // Those waiting for it, first come first.
        Waiter* first = nullptr;
        Waiter* last = nullptr;
    };

    CTurns() = default;
    CTurns(const CTurns&) = delete;
    CTurns& operator=(const CTurns&) = delete;

    // Turns are read and changed only under this lock, which is never held while a card is
    // reached or Java code runs.
    typedef std::unique_lock<CShortLock> Hold;
    Hold hold() { return Hold(m_lock); }

    // With the lock held by `held`, for a turn that this thread does not have: gives it to
    // this thread, at once when it is free, else once those who asked before have had it. A
    // wait that would close a circle raises ERROR_WAIT_CIRCLE instead and waits for nothing.
    void take(Hold& held, Turn& turn);
    // With the lock held, by the holder's outermost turn: the turn goes to the first waiting
    // for it, or is free.
    void end(Turn& turn);

    // How many threads wait for a turn now; tests watch it to know that a thread went to wait.
    std::size_t waiting();

private:
    // Whether the holder of `turn` waits, directly or through others, for this thread.
    bool closesCircle(const Turn& turn) const;

    CShortLock m_lock;
    // Every thread waiting here, with the turn it waits for. A thread's entry goes when the
    // turn is handed to it, so no entry outlives its turn.
    std::map<std::thread::id, const Turn*> m_waiting;
};

}  // namespace APDUSupport
}  // namespace BRNC
