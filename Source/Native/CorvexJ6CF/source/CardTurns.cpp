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

CCardTurns::Releases::~Releases() {
    for (const Card& card : m_cards) card.keeper->release(card.card);
}

void CCardTurns::tokenOpened(long long token, libapdu::u16 applet) {
    CTurns::Hold lock = m_turns.hold();
    m_tokens[token].applet = applet;
}

void CCardTurns::tokenGone(long long token) {
    Releases releases;
    CTurns::Hold lock = m_turns.hold();
    auto found = m_tokens.find(token);
    if (found == m_tokens.end()) return;
    if (found->second.onCard) {
        --found->second.card->tokens;
        dropIfUnused(found->second.card, releases);
    }
    m_tokens.erase(found);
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
    releases.add(m_cards, card);
}

void CCardTurns::lookupEnded(CardPlace card, Releases& releases) {
    --card->lookups;
    dropIfUnused(card, releases);
}

CCardTurns::CardPlace CCardTurns::find(CTurns::Hold& held, ICardIdentity& identity,
                                       jobject card, long long token, Releases& releases) {
    auto record = m_tokens.find(token);
    if (record != m_tokens.end() && record->second.onCard) {
        // A provider calls a token with the card it was opened on or called with last.
        CardPlace last = record->second.card;
        ++last->lookups;
        held.unlock();
        const bool same = identity.same(last->card, card);
        held.lock();
        if (same) return last;
        lookupEnded(last, releases);
    }
    return search(held, identity, card, releases);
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

CCardTurns::CardPlace CCardTurns::search(CTurns::Hold& held, ICardIdentity& identity,
                                         jobject card, Releases& releases) {
    unsigned long long compared = 0;
    // The card kept for a card that none of those compared is, whole before anybody may see
    // it: it joins the cards, or is released if one kept meanwhile is that card, without
    // allocating anything.
    std::list<Card> kept;
    try {
        for (;;) {
            const std::vector<CardPlace> places = lookUpKeptAfter(compared);
            compared = m_cardsKept;
            if (places.empty()) {
                if (!kept.empty()) {
                    kept.front().order = ++m_cardsKept;
                    kept.front().lookups = 1;
                    m_cards.splice(m_cards.end(), kept);
                    return std::prev(m_cards.end());
                }
                held.unlock();
                keep(identity, card, kept);
                held.lock();
                continue;
            }
            // Compared outside the lock: a search among hundreds of cards holds up no other
            // card.
            held.unlock();
            const auto found = std::find_if(places.begin(), places.end(), [&](CardPlace place) {
                return identity.same(place->card, card);
            });
            held.lock();
            for (auto place = places.begin(); place != places.end(); ++place) {
                if (place != found) lookupEnded(*place, releases);
            }
            if (found != places.end()) {
                releases.addAll(kept);
                return *found;
            }
        }
    } catch (...) {
        if (!held.owns_lock()) held.lock();
        releases.addAll(kept);
        throw;
    }
}

void CCardTurns::keep(ICardIdentity& identity, jobject card, std::list<Card>& kept) {
    const jobject reference = identity.keep(card);
    try {
        kept.emplace_back(reference, &identity);
    } catch (...) {
        identity.release(reference);
        throw;
    }
}

CCardTurn::CCardTurn(CCardTurns& cards, ICardIdentity& identity, jobject card, Kind kind)
    : CCardTurn(cards, identity, card, kind, CCardTurns::NO_TOKEN, nullptr) {}

CCardTurn::CCardTurn(CCardTurns& cards, ICardIdentity& identity, jobject card, long long token,
                     CTurns::Turn& tokenTurn)
    : CCardTurn(cards, identity, card, Kind::Call, token, &tokenTurn) {}

CCardTurn::CCardTurn(CCardTurns& cards, ICardIdentity& identity, jobject card, Kind kind,
                     long long token, CTurns::Turn* tokenTurn)
    : m_cards(cards), m_kind(kind) {
    const std::thread::id self = std::this_thread::get_id();
    CCardTurns::Releases releases;
    CTurns::Hold lock = cards.m_turns.hold();
    // A call on the token from inside its own call would move the card and the facets under
    // the outer call's exchanges.
    if (tokenTurn != nullptr && tokenTurn->holder == self) RaiseBridgeError(ERROR_TOKEN_BUSY);
    // Nothing is taken yet: a search that fails leaves nothing to give back.
    m_card = cards.find(lock, identity, card, token, releases);
    CTurns::Turn& turn = m_card->turn;
    if (turn.holder == self) {
        // Only a creation nested in creations sends nothing that the outer step relies on:
        // every probe selects its applet anew. Whatever else is nested is refused before it
        // waits for anything, its token's turn included.
        if (kind == Kind::Call || m_card->heldByCall) {
            giveBack(false, releases);
            RaiseBridgeError(ERROR_TOKEN_BUSY);
        }
        --m_card->lookups;
        ++turn.depth;
        return;
    }
    bool tookCard = false;
    try {
        // The lookup keeps the card while the call waits for its token, whose other calls
        // may leave the card meanwhile.
        if (tokenTurn != nullptr) {
            cards.m_turns.take(lock, *tokenTurn);
            m_tokenTurn = tokenTurn;
        }
        cards.m_turns.take(lock, turn);
        --m_card->lookups;
        tookCard = true;
        m_card->heldByCall = kind == Kind::Call;
        if (tokenTurn != nullptr) m_catchUp = enter(token, releases);
    } catch (...) {
        giveBack(tookCard, releases);
        throw;
    }
}

void CCardTurn::giveBack(bool tookCard, CCardTurns::Releases& releases) {
    if (tookCard) {
        m_cards.m_turns.end(m_card->turn);
        m_cards.dropIfUnused(m_card, releases);
    } else {
        m_cards.lookupEnded(m_card, releases);
    }
    if (m_tokenTurn != nullptr) m_cards.m_turns.end(*m_tokenTurn);
}

CCardTurn::~CCardTurn() {
    CCardTurns::Releases releases;
    CTurns::Hold lock = m_cards.m_turns.hold();
    if (m_kind == Kind::Creation && !m_made) {
        // A creation that failed may have left the card on any applet it probed.
        m_card->lastToken = CCardTurns::NO_TOKEN;
        m_card->appletLeft = CCardTurns::APPLET_UNKNOWN;
    }
    // A token that did not get to forget what it read forgets it at its next call; one that
    // did not select its applet again finds the applet the card is on unknown still.
    if (m_catchUp == CatchUp::Forget && !m_caughtUp) m_card->lastToken = CCardTurns::NO_TOKEN;
    if (--m_card->turn.depth == 0) {
        m_cards.m_turns.end(m_card->turn);
        m_cards.dropIfUnused(m_card, releases);
    }
    if (m_tokenTurn != nullptr) m_cards.m_turns.end(*m_tokenTurn);
}

void CCardTurn::madeToken(long long token, libapdu::u16 applet) {
    CCardTurns::Releases releases;
    CTurns::Hold lock = m_cards.m_turns.hold();
    CCardTurns::TokenRecord& record = m_cards.m_tokens[token];
    record.applet = applet;
    m_cards.moveToken(record, m_card, releases);
    m_card->lastToken = token;
    m_card->appletLeft = applet;
    m_made = true;
}

CCardTurn::CatchUp CCardTurn::enter(long long token, CCardTurns::Releases& releases) {
    auto found = m_cards.m_tokens.find(token);
    if (found == m_cards.m_tokens.end()) return CatchUp::Nothing;
    CCardTurns::TokenRecord& record = found->second;
    CCardTurns::Card& card = *m_card;
    const bool sameCard = record.onCard && record.card == m_card;
    CatchUp catchUp = CatchUp::Nothing;
    if (card.appletLeft == CCardTurns::APPLET_UNKNOWN || card.appletLeft != record.applet) {
        catchUp = CatchUp::SelectApplet;
        // Until the token's applet is selected again.
        card.appletLeft = CCardTurns::APPLET_UNKNOWN;
    } else if (!sameCard || card.lastToken != token) {
        catchUp = CatchUp::Forget;
    }
    card.lastToken = token;
    m_applet = record.applet;
    m_cards.moveToken(record, m_card, releases);
    return catchUp;
}

void CCardTurn::caughtUp() {
    if (m_catchUp == CatchUp::SelectApplet) {
        CTurns::Hold lock = m_cards.m_turns.hold();
        m_card->appletLeft = m_applet;
    }
    m_caughtUp = true;
}

}  // namespace APDUSupport
}  // namespace BRNC
