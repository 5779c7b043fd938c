// Token creations take turns per card: two probes at once on one card would each select
// applets under the other, so one could settle on the wrong applet or fail. A creation on
// another card never waits, and nothing here is held while Java code runs, so the Java code
// that a card's transmit runs may call the library freely. A creation whose wait would close a
// circle (its card's creation waits, through other cards, for a card this thread is creating
// on) is refused at once. The one wait that is left: Java code in a card's transmit that waits
// on its own for another thread creating a token on that same card.
#pragma once

#include <jni.h>

#include <list>

#include "Turns.h"

namespace BRNC {
namespace APDUSupport {

// How the turns keep and tell apart the card objects creations are made on. Whether two
// references are one card is Java's to say, and a card that threads waiting on it compare
// with must be held by a reference that every thread may use.
class ICardIdentity {
public:
    virtual ~ICardIdentity() {}
    // A reference to `card` that any thread may use until it is released; raises when the
    // card cannot be held.
    virtual jobject keep(jobject card) = 0;
    virtual void release(jobject kept) = 0;
    virtual bool same(jobject kept, jobject card) = 0;
};

// The cards on which tokens are being created, each with the turn of the thread creating on
// it.
class CCreationTurns {
public:
    // `turns` keeps every wait of the bridge and outlives this object.
    explicit CCreationTurns(CTurns& turns) : m_turns(turns) {}
    CCreationTurns(const CCreationTurns&) = delete;
    CCreationTurns& operator=(const CCreationTurns&) = delete;

private:
    friend class CCreationTurn;

    struct Creation {
        jobject card;
        // The card is free when the outermost of the holder's creations on it ends.
        CTurns::Turn turn;
    };

    CTurns& m_turns;
    // Read and changed only under the lock of m_turns.
    std::list<Creation> m_creations;
};

// One creation's turn on its card, for the life of the object. Waits while another thread
// creates a token on the same card. A creation that this thread's own creation on the card
// runs (Java code in the card's transmit opening a token on it) has nobody to wait for and
// goes on. A wait that would close a circle raises ERROR_WAIT_CIRCLE.
class CCreationTurn {
public:
    // `identity` serves this thread and outlives the turn; it releases the card's reference.
    CCreationTurn(CCreationTurns& creations, ICardIdentity& identity, jobject card);
    ~CCreationTurn();
    CCreationTurn(const CCreationTurn&) = delete;
    CCreationTurn& operator=(const CCreationTurn&) = delete;

private:
    CCreationTurns& m_creations;
    ICardIdentity& m_identity;
    std::list<CCreationTurns::Creation>::iterator m_creation;
};

}  // namespace APDUSupport
}  // namespace BRNC
