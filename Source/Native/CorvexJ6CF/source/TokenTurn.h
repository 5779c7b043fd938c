// Calls on one token take turns: a card serves one command at a time and a JNI environment
// belongs to its thread, so the calls on one token run one at a time, while calls on
// different tokens stay parallel.
#pragma once

#include <memory>

#include "Turns.h"

namespace BRNC {
namespace APDUSupport {

// One call's turn on its token, for the life of the object; a call that reaches its card takes
// this turn and the card's together (CCardTurn). Waits while another thread has a call on the
// token or others wait for it, behind those. A call on a token whose turn this thread has
// already (Java code in the card's transmit calling on the token whose exchange is under way)
// would move the card and the facets under the outer call's exchanges: it is refused with
// ERROR_TOKEN_BUSY. A wait that would close a circle raises ERROR_WAIT_CIRCLE.
class CTokenTurn {
public:
    // `turns` keeps every wait of the bridge; `turn` is the token's, kept alive by this
    // object even when the token is destroyed meanwhile.
    CTokenTurn(CTurns& turns, std::shared_ptr<CTurns::Turn> turn);
    ~CTokenTurn();
    CTokenTurn(const CTokenTurn&) = delete;
    CTokenTurn& operator=(const CTokenTurn&) = delete;

    const std::shared_ptr<CTurns::Turn>& turn() const { return m_turn; }

private:
    CTurns& m_turns;
    std::shared_ptr<CTurns::Turn> m_turn;
};

}  // namespace APDUSupport
}  // namespace BRNC
