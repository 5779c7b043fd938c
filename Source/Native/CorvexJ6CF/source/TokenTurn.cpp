/*
 * Scoped token turn: taken under the shared lock on construction, handed to the next waiter or
 * freed on destruction.
 */
#include "TokenTurn.h"

#include <thread>
#include <utility>

#include "BridgeErrors.h"

namespace BRNC {
namespace APDUSupport {

CTokenTurn::CTokenTurn(CTurns& turns, std::shared_ptr<CTurns::Turn> turn)
    : m_turns(turns), m_turn(std::move(turn)) {
    const std::thread::id self = std::this_thread::get_id();
    CTurns::Hold lock = turns.hold();
    // Re-entry from this thread is refused before queueing.
    if (m_turn->holder == self) RaiseBridgeError(ERROR_TOKEN_BUSY);
    turns.take(lock, *m_turn);
}

CTokenTurn::~CTokenTurn() {
    CTurns::Hold lock = m_turns.hold();
    m_turns.end(*m_turn);
}

}  // namespace APDUSupport
}  // namespace BRNC
