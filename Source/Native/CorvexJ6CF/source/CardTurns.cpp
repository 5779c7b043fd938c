#include "CardTurns.h"

#include <algorithm>
#include <thread>

#include "BridgeErrors.h"

namespace BRNC {
namespace APDUSupport {

CCardTurns::~CCardTurns() {
    // Only a module that still had tokens goes with cards left (tests do that); every turn
    // ended before.
    for (Card& card : m_cards) card.keeper->release(card.card);
}

void CCardTurns::release(const Releases& releases) {
    for (const auto& kept : releases) kept.first->release(kept.second);
}

void CCardTurns::tokenOpened(long long token, libapdu::u16 applet) {
    std::unique_lock<std::mutex> lock = m_turns.hold();
    m_tokens[token].applet = applet;
}

void CCardTurns::tokenGone(long long token) {
    Releases releases;
    {
        std::unique_lock<std::mutex> lock = m_turns.hold();
        auto found = m_tokens.find(token);
        if (found == m_tokens.end()) return;
        if (found->second.onCard) {
            --found->second.card->tokens;
            dropIfUnused(found->second.card, releases);
        }
        m_tokens.erase(found);
    }
    release(releases);
}

void CCardTurns::moveToken(TokenRecord& record, CardPlace card, Releases& releases) {
    if (record.onCard && record.card == card) return;
    ++card->tokens;
    if (record.onCard) {
        --record.card->tokens;
        dropIfUnused(record.card, releases);
    }
    record.onCard = true;
    record.card = card;
}

void CCardTurns::dropIfUnused(CardPlace card, Releases& releases) {
    if (card->turn.holder != std::thread::id() || card->tokens > 0) return;
    releases.emplace_back(card->keeper, card->card);
    m_cards.erase(card);
}

CCardTurn::CCardTurn(CCardTurns& cards, ICardIdentity& identity, jobject card, Kind kind)
    : m_cards(cards), m_kind(kind) {
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock = cards.m_turns.hold();
    for (;;) {
        auto found = std::find_if(cards.m_cards.begin(), cards.m_cards.end(),
                                  [&](const CCardTurns::Card& c) { return identity.same(c.card, card); });
        if (found == cards.m_cards.end()) break;
        CTurns::Turn& turn = found->turn;
        if (turn.holder == std::thread::id()) {
            turn.holder = self;
            turn.depth = 1;
            found->heldByCall = kind == Kind::Call;
            m_card = found;
            return;
        }
        if (turn.holder == self) {
            // Only a creation nested in creations sends nothing that the outer step relies on:
            // every probe selects its applet anew.
            if (kind == Kind::Call || found->heldByCall) RaiseBridgeError(ERROR_TOKEN_BUSY);
            ++turn.depth;
            m_card = found;
            return;
        }
        cards.m_turns.waitFor(lock, turn);
    }
    CCardTurns::Card mine;
    mine.card = identity.keep(card);
    mine.keeper = &identity;
    mine.turn.holder = self;
    mine.turn.depth = 1;
    mine.heldByCall = kind == Kind::Call;
    try {
        m_card = cards.m_cards.insert(cards.m_cards.end(), mine);
    } catch (...) {
        identity.release(mine.card);
        throw;
    }
}

CCardTurn::~CCardTurn() {
    CCardTurns::Releases releases;
    {
        std::unique_lock<std::mutex> lock = m_cards.m_turns.hold();
        if (m_kind == Kind::Creation && !m_made) {
            // A creation that failed may have left the card on any applet it probed.
            m_card->lastToken = CCardTurns::NO_TOKEN;
            m_card->appletLeft = CCardTurns::APPLET_UNKNOWN;
        }
        if (--m_card->turn.depth > 0) return;
        m_cards.m_turns.end(m_card->turn);
        m_cards.dropIfUnused(m_card, releases);
    }
    CCardTurns::release(releases);
}

void CCardTurn::madeToken(long long token, libapdu::u16 applet) {
    CCardTurns::Releases releases;
    {
        std::unique_lock<std::mutex> lock = m_cards.m_turns.hold();
        CCardTurns::TokenRecord& record = m_cards.m_tokens[token];
        record.applet = applet;
        m_cards.moveToken(record, m_card, releases);
        m_card->lastToken = token;
        m_card->appletLeft = applet;
        m_made = true;
    }
    CCardTurns::release(releases);
}

CCardTurn::CatchUp CCardTurn::enter(long long token) {
    CCardTurns::Releases releases;
    CatchUp catchUp = CatchUp::Nothing;
    {
        std::unique_lock<std::mutex> lock = m_cards.m_turns.hold();
        auto found = m_cards.m_tokens.find(token);
        if (found == m_cards.m_tokens.end()) return CatchUp::Nothing;
        CCardTurns::TokenRecord& record = found->second;
        CCardTurns::Card& card = *m_card;
        const bool sameCard = record.onCard && record.card == m_card;
        if (card.appletLeft == CCardTurns::APPLET_UNKNOWN || card.appletLeft != record.applet) {
            catchUp = CatchUp::SelectApplet;
            // Until the token's applet is selected again.
            card.appletLeft = CCardTurns::APPLET_UNKNOWN;
        } else if (!sameCard || card.lastToken != token) {
            catchUp = CatchUp::Forget;
        }
        card.lastToken = token;
        m_cards.moveToken(record, m_card, releases);
    }
    CCardTurns::release(releases);
    return catchUp;
}

void CCardTurn::appletSelected(long long token) {
    std::unique_lock<std::mutex> lock = m_cards.m_turns.hold();
    auto found = m_cards.m_tokens.find(token);
    if (found != m_cards.m_tokens.end()) m_card->appletLeft = found->second.applet;
}

}  // namespace APDUSupport
}  // namespace BRNC
