// Who has a turn on what, and who waits for whose. Every wait of the bridge's own (a creation
// for its card, and a call for its token) goes through here, so each one is known: a wait that
// would close a circle, each thread waiting for the next and the last for the first, is
// refused at once instead of holding all of them for good. Such circles run through Java code:
// the transmit of a card whose turn a thread has opens a token, or calls on one, while another
// thread has that turn. Waits of Java's own (monitors, latches) are not seen here.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace BRNC {
namespace APDUSupport {

class CTurns {
public:
    // Something that one thread at a time has a turn on.
    struct Turn {
        // Nobody (the default id) while the turn is free.
        std::thread::id holder;
        // The holder's turns on it, nested in one another.
        unsigned depth = 0;
    };

    CTurns() = default;
    CTurns(const CTurns&) = delete;
    CTurns& operator=(const CTurns&) = delete;

    // Turns are read and changed only under this lock, which is never held while a card is
    // reached or Java code runs.
    std::unique_lock<std::mutex> hold() { return std::unique_lock<std::mutex>(m_lock); }

    // With the lock held by `held`, for a turn that another thread has: waits until a turn
    // ends, after which the caller looks again. A wait that would close a circle raises
    // ERROR_WAIT_CIRCLE instead and waits for nothing.
    void waitFor(std::unique_lock<std::mutex>& held, const Turn& turn);
    // With the lock held: `turn` is free, and whoever waits for it looks again.
    void end(Turn& turn);

private:
    // Whether the holder of `turn` waits, directly or through others, for this thread.
    bool closesCircle(const Turn& turn) const;

    std::mutex m_lock;
    std::condition_variable m_ended;
    // Every thread waiting here, with the turn it waits for. A thread's entry goes when that
    // turn ends, so no entry outlives its turn.
    std::map<std::thread::id, const Turn*> m_waiting;
};

}  // namespace APDUSupport
}  // namespace BRNC
