#include "CardTurns.h"

#include <algorithm>
#include <iterator>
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
    if (card->turn.holder != std::thread::id() || card->tokens > 0 || card->lookups > 0) return;
    releases.emplace_back(card->keeper, card->card);
    m_cards.erase(card);
}

void CCardTurns::lookupEnded(CardPlace card, Releases& releases) {
    --card->lookups;
    dropIfUnused(card, releases);
}

CCardTurns::CardPlace CCardTurns::find(ICardIdentity& identity, jobject card, long long token) {
    CardPlace last;
    {
        std::unique_lock<std::mutex> lock = m_turns.hold();
        auto record = m_tokens.find(token);
        if (record == m_tokens.end() || !record->second.onCard) {
            lock.unlock();
            return search(identity, card);
        }
        last = record->second.card;
        ++last->lookups;
    }
    // A provider calls a token with the card it was opened on or called with last.
    if (identity.same(last->card, card)) return last;
    Releases releases;
    {
        std::unique_lock<std::mutex> lock = m_turns.hold();
        lookupEnded(last, releases);
    }
    release(releases);
    return search(identity, card);
}

std::vector<CCardTurns::CardPlace> CCardTurns::lookUpKeptAfter(unsigned long long compared) {
    auto since = m_cards.end();
    std::size_t count = 0;
    while (since != m_cards.begin() && std::prev(since)->order > compared) {
        --since;
        ++count;
    }
    std::vector<CardPlace> places;
    places.reserve(count);
    for (; since != m_cards.end(); ++since) {
        ++since->lookups;
        places.push_back(since);
    }
    return places;
}

CCardTurns::CardPlace CCardTurns::search(ICardIdentity& identity, jobject card) {
    unsigned long long compared = 0;
    // Kept for a card that none of those compared is; released if one that came meanwhile is.
    jobject kept = nullptr;
    for (;;) {
        std::vector<CardPlace> places;
        {
            std::unique_lock<std::mutex> lock = m_turns.hold();
            try {
                places = lookUpKeptAfter(compared);
                compared = m_cardsKept;
                if (places.empty() && kept != nullptr) {
                    m_cards.emplace_back(kept, &identity, ++m_cardsKept);
                    CardPlace mine = std::prev(m_cards.end());
                    mine->lookups = 1;
                    return mine;
                }
            } catch (...) {
                lock.unlock();
                if (kept != nullptr) identity.release(kept);
                throw;
            }
        }
        if (places.empty()) {
            kept = identity.keep(card);
            continue;
        }
        // Compared outside the lock: a search among hundreds of cards holds up no other card.
        auto found = std::find_if(places.begin(), places.end(),
                                  [&](CardPlace place) { return identity.same(place->card, card); });
        Releases releases;
        {
            std::unique_lock<std::mutex> lock = m_turns.hold();
            for (auto place = places.begin(); place != places.end(); ++place) {
                if (place != found) lookupEnded(*place, releases);
            }
        }
        release(releases);
        if (found != places.end()) {
            if (kept != nullptr) identity.release(kept);
            return *found;
        }
    }
}

CCardTurn::CCardTurn(CCardTurns& cards, ICardIdentity& identity, jobject card, Kind kind,
                     long long token)
    : m_cards(cards), m_card(cards.find(identity, card, token)), m_kind(kind) {
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock = cards.m_turns.hold();
    // The card has a holder whenever this raises, so it stays kept without the lookup.
    --m_card->lookups;
    CTurns::Turn& turn = m_card->turn;
    if (turn.holder == self) {
        // Only a creation nested in creations sends nothing that the outer step relies on:
        // every probe selects its applet anew.
        if (kind == Kind::Call || m_card->heldByCall) RaiseBridgeError(ERROR_TOKEN_BUSY);
        ++turn.depth;
        return;
    }
    cards.m_turns.take(lock, turn);
    m_card->heldByCall = kind == Kind::Call;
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
