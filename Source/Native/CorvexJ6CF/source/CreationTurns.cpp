#include "CreationTurns.h"

#include <algorithm>

namespace BRNC {
namespace APDUSupport {

CCreationTurn::CCreationTurn(CCreationTurns& turns, ICardIdentity& identity, jobject card)
    : m_turns(turns), m_identity(identity) {
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(turns.m_lock);
    for (;;) {
        auto found = std::find_if(
            turns.m_creations.begin(), turns.m_creations.end(),
            [&](const CCreationTurns::Creation& c) { return identity.same(c.card, card); });
        if (found == turns.m_creations.end()) break;
        if (found->owner == self) {
            ++found->depth;
            m_creation = found;
            return;
        }
        turns.m_finished.wait(lock);
    }
    const jobject kept = identity.keep(card);
    try {
        m_creation = turns.m_creations.insert(turns.m_creations.end(),
                                              CCreationTurns::Creation{kept, self, 1});
    } catch (...) {
        identity.release(kept);
        throw;
    }
}

CCreationTurn::~CCreationTurn() {
    jobject kept = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_turns.m_lock);
        if (--m_creation->depth > 0) return;
        kept = m_creation->card;
        m_turns.m_creations.erase(m_creation);
    }
    m_turns.m_finished.notify_all();
    m_identity.release(kept);
}

}  // namespace APDUSupport
}  // namespace BRNC
