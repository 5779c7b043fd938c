/*
 * Gives each thread a turn per card for token creation, under the lock of the shared CTurns. The
 * constructor looks for a creation on the same card: the holding thread only deepens its own turn,
 * others wait through CTurns and search again. A free card gets a kept reference and a new entry
 * of depth one. The destructor ends the turn when depth reaches zero.
 */
#include "CreationTurns.h"

#include <algorithm>
#include <thread>

namespace BRNC {
namespace APDUSupport {

CCreationTurn::CCreationTurn(CCreationTurns& creations, ICardIdentity& identity, jobject card)
    : m_creations(creations), m_identity(identity) {
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock = creations.m_turns.hold();
    for (;;) {
        auto found = std::find_if(
            creations.m_creations.begin(), creations.m_creations.end(),
            [&](const CCreationTurns::Creation& c) { return identity.same(c.card, card); });
        if (found == creations.m_creations.end()) break;
        if (found->turn.holder == self) {
            ++found->turn.depth;
            m_creation = found;
            return;
        }
        creations.m_turns.waitFor(lock, found->turn);
    }
    // If insert throws, the kept reference is released, so none is left without an entry.
    const jobject kept = identity.keep(card);
    CTurns::Turn mine;
    mine.holder = self;
    mine.depth = 1;
    try {
        m_creation = creations.m_creations.insert(creations.m_creations.end(),
                                                  CCreationTurns::Creation{kept, mine});
    } catch (...) {
        identity.release(kept);
        throw;
    }
}

CCreationTurn::~CCreationTurn() {
    jobject kept = nullptr;
    {
        std::unique_lock<std::mutex> lock = m_creations.m_turns.hold();
        if (--m_creation->turn.depth > 0) return;
        kept = m_creation->card;
        m_creations.m_turns.end(m_creation->turn);
        m_creations.m_creations.erase(m_creation);
    }
    // The card's reference is released only after the lock is dropped.
    m_identity.release(kept);
}

}  // namespace APDUSupport
}  // namespace BRNC
