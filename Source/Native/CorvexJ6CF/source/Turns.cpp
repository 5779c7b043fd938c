#include "Turns.h"

#include <cstddef>
#include <iterator>

#include "BridgeErrors.h"

namespace BRNC {
namespace APDUSupport {

void CTurns::waitFor(std::unique_lock<std::mutex>& held, const Turn& turn) {
    if (closesCircle(turn)) RaiseBridgeError(ERROR_WAIT_CIRCLE);
    const std::thread::id self = std::this_thread::get_id();
    m_waiting[self] = &turn;
    m_ended.wait(held);
    // Gone already when the turn ended; still here after a wake-up for nothing.
    m_waiting.erase(self);
}

void CTurns::end(Turn& turn) {
    turn.holder = std::thread::id();
    turn.depth = 0;
    for (auto waiting = m_waiting.begin(); waiting != m_waiting.end();) {
        waiting = waiting->second == &turn ? m_waiting.erase(waiting) : std::next(waiting);
    }
    m_ended.notify_all();
}

bool CTurns::closesCircle(const Turn& turn) const {
    const std::thread::id self = std::this_thread::get_id();
    const Turn* next = &turn;
    // Every circle is refused as it would close, so the chain of waits ends or comes back
    // here; the bound only keeps a walk from going round for good.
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
