// Everything that reaches a card takes that card's turn: the creations of tokens on it and
// every call on its tokens. A card serves one command at a time, and a token's commands only
// make sense in the selection its own commands made, so no two of them may interleave on one
// card. Different cards never wait for each other.
//
// The turns also tell a token what happened to its card while it was not looking: when
// another token's call or a creation reached the card since this token's last call, or the
// token is called with another card than last time, it must forget what it read of the card
// before it sends anything; and when the card may be on another applet, select its own
// again.
//
// A wait that would close a circle (the card's holder waits, through other turns, for this
// thread) is refused at once. Nothing here is held while Java code runs, nor while card
// objects are compared: a call compares its card with the card of its token's last call
// first, and only a card it has not been called with last is looked for among all the cards
// the process holds, so that a call costs the same with one card open or hundreds, and calls
// on different cards do not line up behind each other's comparisons.
#pragma once

#include <jni.h>

#include <list>
#include <map>
#include <vector>

#include "Turns.h"
#include "libapdu.h"

namespace BRNC {
namespace APDUSupport {

// How the turns keep and tell apart the card objects. Whether two references are one card is
// Java's to say, and a card that threads compare with must be held by a reference that every
// thread may use.
class ICardIdentity {
public:
    virtual ~ICardIdentity() {}
    // A reference to `card` that any thread may use until it is released; raises when the
    // card cannot be held.
    virtual jobject keep(jobject card) = 0;
    // May run on another thread than the one that kept the card.
    virtual void release(jobject kept) = 0;
    // Raises nothing; runs outside the turns' lock, on a kept card that nobody releases
    // meanwhile.
    virtual bool same(jobject kept, jobject card) = 0;
};

// The cards that are being reached or that open tokens last reached, and what each token
// knows of its card.
class CCardTurns {
public:
    // `turns` keeps every wait of the bridge and outlives this object.
    explicit CCardTurns(CTurns& turns) : m_turns(turns) {}
    ~CCardTurns();
    CCardTurns(const CCardTurns&) = delete;
    CCardTurns& operator=(const CCardTurns&) = delete;

    // An opened token, whose calls run on `applet`; a creation then names its card.
    void tokenOpened(long long token, libapdu::u16 applet);
    // A destroyed token no longer keeps the card it last used.
    void tokenGone(long long token);

private:
    friend class CCardTurn;

    // The applet a card was left on is not known.
    static const libapdu::u16 APPLET_UNKNOWN = 0;
    // No token's call reached the card last: a creation did, or nothing yet.
    static const long long NO_TOKEN = 0;

    struct Card {
        Card(jobject kept, ICardIdentity* keptBy) : card(kept), keeper(keptBy) {}

        // Set once, before anybody else can see the card: read outside the lock.
        const jobject card;
        // Who kept `card`, and releases it when the card is dropped.
        ICardIdentity* const keeper;
        // How many cards were kept before it, and it: cards come in this order in the list.
        // Set as the card joins the list, under the lock.
        unsigned long long order = 0;
        // The card is free when the outermost of its holder's turns on it ends.
        CTurns::Turn turn;
        // Whether the holder's outermost turn is a call: nothing may be nested in a call.
        bool heldByCall = false;
        long long lastToken = NO_TOKEN;
        libapdu::u16 appletLeft = APPLET_UNKNOWN;
        // Tokens whose last call was on this card; the card is dropped once it is free and
        // no token counts on it and nobody compares with it.
        unsigned tokens = 0;
        // Threads comparing their card object with this card outside the lock, or that found
        // it so and have not got its turn yet: a call may wait for its token's turn first.
        unsigned lookups = 0;
    };
    typedef std::list<Card>::iterator CardPlace;

    struct TokenRecord {
        // Whether `card` names the card of the token's last call or its creation.
        bool onCard = false;
        CardPlace card;
        libapdu::u16 applet = APPLET_UNKNOWN;
    };

    // Cards to release once the lock is given up: made before the lock is taken, they are
    // released after it is given up, whichever way the scope ends. A card comes here whole,
    // moved from its list, so that dropping one allocates nothing and cannot fail while its
    // dropper has turns to give back.
    class Releases {
    public:
        Releases() = default;
        ~Releases();
        Releases(const Releases&) = delete;
        Releases& operator=(const Releases&) = delete;

        // Nobody else may see `card` any more.
        void add(std::list<Card>& from, CardPlace card) {
            m_cards.splice(m_cards.end(), from, card);
        }
        void addAll(std::list<Card>& from) { m_cards.splice(m_cards.end(), from); }

    private:
        std::list<Card> m_cards;
    };

    // With the lock `held`: the kept card that `card` is, kept now if it is none yet, with one
    // lookup counted on it for the caller. Compares the card of `token`'s last call first,
    // then every card it has not compared. Gives the lock up while it compares or keeps a
    // card, and holds it again when it returns or raises (when a card cannot be kept).
    CardPlace find(CTurns::Hold& held, ICardIdentity& identity, jobject card,
                   long long token, Releases& releases);
    // The same, among every card: those kept since the search began are compared too.
    CardPlace search(CTurns::Hold& held, ICardIdentity& identity, jobject card,
                     Releases& releases);
    // Without the lock: `card` kept by `identity`, as the one card of `kept`.
    static void keep(ICardIdentity& identity, jobject card, std::list<Card>& kept);
    // With the lock held: the cards kept after the first `compared`, each with one lookup
    // counted; raises before counting any.
    std::vector<CardPlace> lookUpKeptAfter(unsigned long long compared);
    // These three allocate nothing, so that they cannot fail once a turn is taken.
    // With the lock held: one lookup of the card ends.
    void lookupEnded(CardPlace card, Releases& releases);
    // With the lock held: the token's last call is on `card` now.
    void moveToken(TokenRecord& record, CardPlace card, Releases& releases);
    // With the lock held: a free card that no token counts on and nobody looks at is dropped.
    void dropIfUnused(CardPlace card, Releases& releases);

    CTurns& m_turns;
    // Read and changed only under the lock of m_turns, in the order they were kept.
    std::list<Card> m_cards;
    unsigned long long m_cardsKept = 0;
    std::map<long long, TokenRecord> m_tokens;
};

// One creation's or one call's turn on its card, for the life of the object; a call's turn on
// its token too. Waits while another thread has the card, or the token, or others wait for
// it, behind those. On the thread that has the card already, a creation nested in its
// creation (Java code in the card's transmit opening a token on the same card) goes on;
// anything else nested there would move the card under the outer step's exchanges and is
// refused with ERROR_TOKEN_BUSY. A wait that would close a circle raises ERROR_WAIT_CIRCLE.
//
// A step finds its card first, then refuses itself when it is nested on that card, and only
// then waits: a call for its token's turn, then for the card's. A nested call is thus refused
// before it waits for anything; were it to wait for its token first, behind a call of another
// thread still finding that same card, that call would then find the card held by a thread
// waiting for it, and be refused as a circle that only the nesting made.
//
// A call on its token's last card that waits for nothing finds it, takes both turns and
// learns what its token must catch up on in two holds of the turns' lock, and gives both
// turns back in one: calls on different cards meet only there. Whatever fails once a turn is
// taken gives back every turn the step took.
class CCardTurn {
public:
    enum class Kind { Creation, Call };

    // `identity` keeps and tells apart the card; it outlives every reference it keeps.
    CCardTurn(CCardTurns& cards, ICardIdentity& identity, jobject card, Kind kind);
    // A call on `token`, whose calls take `tokenTurn` (which outlives this object) one at a
    // time; a call on the token from the thread that has its turn is refused with
    // ERROR_TOKEN_BUSY. The card of the token's last call is the first compared; other calls
    // on the token may move the token to another card before this one has the token's turn,
    // which the catching up then tells.
    CCardTurn(CCardTurns& cards, ICardIdentity& identity, jobject card, long long token,
              CTurns::Turn& tokenTurn);
    ~CCardTurn();
    CCardTurn(const CCardTurn&) = delete;
    CCardTurn& operator=(const CCardTurn&) = delete;

    // A creation made `token`, whose applet `applet` the card is on now. Raises, having
    // changed nothing, when the token cannot be entered: the creation then ends as a failed
    // one, and its turn goes with the object as ever.
    void madeToken(long long token, libapdu::u16 applet);

    // What a call's token must do before it sends anything.
    enum class CatchUp {
        Nothing,       // the card is as the token's last call left it
        Forget,        // another party reached it, or it is another card
        SelectApplet,  // and it may be on another applet too
    };
    // What the call's token has to catch up on; from the call on, the card counts as the
    // token's. A token destroyed before the call had its turns has nothing to catch up on.
    CatchUp catchUp() const { return m_catchUp; }
    // The token did what catchUp() told. A call that ends before leaves it to be done again
    // at the token's next call.
    void caughtUp();

private:
    CCardTurn(CCardTurns& cards, ICardIdentity& identity, jobject card, Kind kind,
              long long token, CTurns::Turn* tokenTurn);
    // With the lock held, once the call has the card: what the token must catch up on.
    // Allocates nothing.
    CatchUp enter(long long token, CCardTurns::Releases& releases);
    // With the lock held, for a step refused or failed before it had every turn it meant to
    // take: gives back those it took, and the lookup on its card if it has no turn on it.
    void giveBack(bool tookCard, CCardTurns::Releases& releases);

    CCardTurns& m_cards;
    CCardTurns::CardPlace m_card;
    Kind m_kind;
    // The token's turn, for a call that took it.
    CTurns::Turn* m_tokenTurn = nullptr;
    bool m_made = false;
    CatchUp m_catchUp = CatchUp::Nothing;
    bool m_caughtUp = false;
    // The call's token's applet, which a SelectApplet puts the card on.
    libapdu::u16 m_applet = CCardTurns::APPLET_UNKNOWN;
};

}  // namespace APDUSupport
}  // namespace BRNC
