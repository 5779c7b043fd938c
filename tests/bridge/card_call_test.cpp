// Calls on the tokens of one card, Java aside, as CCardCall makes them. Before a token sends
// anything it catches up on what happened to its card since its own last call: nothing when
// it was alone there, forget what it read when another token's call or a creation came in
// between, select its applet again when the card may be on another applet or is another card
// than last time. Every call takes its card's turn, the turn creations take: calls on one
// card wait for each other and for creations, calls on different cards do not, anything
// nested on the card from the thread that has it is refused but a creation in a creation, and
// a wait that would close a circle is refused at once. Cards are plain addresses here; the
// tokens count what they were told to do. Run it under ThreadSanitizer (LIBAPDU_TSAN) too.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "APDUTokenModule.h"
#include "BridgeErrors.h"
#include "CardCall.h"
#include "CardTurns.h"
#include "bridge_raised.h"
#include "memory_token.h"
#include "turn_testing.h"

namespace {

using BRNC::APDUSupport::CAPDUTokenModule;
using BRNC::APDUSupport::CCardCall;
using BRNC::APDUSupport::CCardTurn;
using BRNC::APDUSupport::ERROR_TOKEN_BUSY;
using BRNC::APDUSupport::ERROR_WAIT_CIRCLE;
using bridge_testing::AddressIdentity;
using bridge_testing::bridgeRaised;
using bridge_testing::CALL;
using bridge_testing::cardAt;
using bridge_testing::CREATION;
using bridge_testing::Events;
using bridge_testing::Kept;
using bridge_testing::Latch;
using bridge_testing::MemoryToken;
using bridge_testing::mustOpen;
using bridge_testing::mustWait;

const libapdu::u16 APPLET = 0x2205;
const libapdu::u16 OTHER_APPLET = 0x2202;
const std::size_t CARDS = 2;

// What a token was told to do before its call sent anything.
enum class CatchUp { Nothing, Forget, Select, SelectFailed };

const char* text(CatchUp c) {
    switch (c) {
        case CatchUp::Nothing:
            return "nothing";
        case CatchUp::Forget:
            return "forget";
        case CatchUp::Select:
            return "select again";
        case CatchUp::SelectFailed:
            return "select again, which failed";
    }
    return "?";
}

// A module whose tokens are MemoryTokens, opened and called on plain cards as the native
// methods open and call them.
class Cards {
public:
    Cards() : m_identity(m_kept) {}

    ~Cards() {
        for (const auto& t : m_tokens) m_module.DestroyToken(key(t.first));
    }

    static long long key(char name) { return 0x7F00A000 + name; }

    void create(char name, std::size_t card, libapdu::u16 applet) {
        CCardTurn turn(m_module.cards(), m_identity, cardAt(m_cards[card]), CREATION);
        MemoryToken* token = new MemoryToken();
        m_module.RegisterToken(key(name), sh_ptr<libapdu::IToken>(token), applet);
        turn.madeToken(key(name), applet);
        m_tokens[name] = token;
    }

    // A creation that fails part way, its probe having left the card on any applet.
    void failCreation(std::size_t card) {
        try {
            CCardTurn turn(m_module.cards(), m_identity, cardAt(m_cards[card]), CREATION);
            throw std::runtime_error("probe failed");
        } catch (const std::runtime_error&) {
        }
    }

    void destroy(char name) {
        m_module.DestroyToken(key(name));
        m_tokens.erase(name);
    }

    // A call that `catchesUp`, or one that ends (raising) before its token could.
    CatchUp call(char name, std::size_t card, bool catchesUp = true) {
        MemoryToken& token = *m_tokens.at(name);
        const int forgotten = token.forgotten;
        const int selected = token.selectedAgain;
        bool raised = false;
        try {
            CCardCall call(m_module, key(name), m_identity, cardAt(m_cards[card]));
            if (catchesUp) call.catchUp();
        } catch (const libapdu::IException&) {
            raised = true;
        }
        const bool forgot = token.forgotten > forgotten;
        const bool selectedAgain = token.selectedAgain > selected;
        if (forgot && selectedAgain) ADD_FAILURE() << "told both to forget and to select again";
        if (raised) return selectedAgain ? CatchUp::SelectFailed : CatchUp::Nothing;
        if (selectedAgain) return CatchUp::Select;
        return forgot ? CatchUp::Forget : CatchUp::Nothing;
    }

    MemoryToken& token(char name) { return *m_tokens.at(name); }
    const Kept& kept() const { return m_kept; }

private:
    // The identity keeps the cards for the module's turns, so it goes after the module.
    Kept m_kept;
    AddressIdentity m_identity;
    CAPDUTokenModule m_module;
    int m_cards[CARDS] = {0, 0};
    std::map<char, MemoryToken*> m_tokens;
};

struct Step {
    enum Kind { Create, FailedCreation, Call, FailingCall, EndedEarly, Destroy } kind;
    char token;
    std::size_t card;
    // Create: the token's applet; Call: what the token catches up on.
    CatchUp expected = CatchUp::Nothing;
    libapdu::u16 applet = APPLET;
};

Step create(char token, std::size_t card = 0, libapdu::u16 applet = APPLET) {
    return Step{Step::Create, token, card, CatchUp::Nothing, applet};
}
Step failedCreation(std::size_t card = 0) { return Step{Step::FailedCreation, 0, card}; }
Step call(char token, CatchUp expected, std::size_t card = 0) {
    return Step{Step::Call, token, card, expected};
}
// The token's selectAppletAgain fails once.
Step failingCall(char token, CatchUp expected, std::size_t card = 0) {
    return Step{Step::FailingCall, token, card, expected};
}
// The call ends before its token catches up on anything.
Step endedEarly(char token, std::size_t card = 0) {
    return Step{Step::EndedEarly, token, card, CatchUp::Nothing};
}
Step destroy(char token) { return Step{Step::Destroy, token, 0}; }

struct Scenario {
    const char* name;
    std::vector<Step> steps;
};

const Scenario SCENARIOS[] = {
    {"a token alone on its card",
     {create('A'), call('A', CatchUp::Nothing), call('A', CatchUp::Nothing),
      call('A', CatchUp::Nothing)}},
    {"another token's calls in between",
     {create('A'), create('B'), call('A', CatchUp::Forget), call('A', CatchUp::Nothing),
      call('B', CatchUp::Forget), call('B', CatchUp::Nothing), call('A', CatchUp::Forget)}},
    {"a token just created",
     {create('A'), create('B'), call('B', CatchUp::Nothing), call('A', CatchUp::Forget)}},
    {"a creation in between",
     {create('A'), call('A', CatchUp::Nothing), create('B'), call('A', CatchUp::Forget),
      call('A', CatchUp::Nothing)}},
    {"a failed creation in between",
     {create('A'), call('A', CatchUp::Nothing), failedCreation(), call('A', CatchUp::Select),
      call('A', CatchUp::Nothing)}},
    {"another card than last time",
     {create('A'), call('A', CatchUp::Nothing), call('A', CatchUp::Select, 1),
      call('A', CatchUp::Nothing, 1), call('A', CatchUp::Select, 0)}},
    {"a call that ended before its token forgot",
     {create('A'), create('B'), endedEarly('A'), call('A', CatchUp::Forget),
      call('A', CatchUp::Nothing)}},
    {"a call that ended before its token selected its applet",
     {create('A'), failedCreation(), endedEarly('A'), call('A', CatchUp::Select),
      call('A', CatchUp::Nothing)}},
    {"a failed selection is made again at the next call",
     {create('A'), failedCreation(), failingCall('A', CatchUp::SelectFailed),
      call('A', CatchUp::Select), call('A', CatchUp::Nothing)}},
    {"a destroyed token's call in between",
     {create('A'), create('B'), call('B', CatchUp::Nothing), destroy('B'),
      call('A', CatchUp::Forget), call('A', CatchUp::Nothing)}},
    {"tokens on different cards",
     {create('A', 0), create('B', 1), call('A', CatchUp::Nothing, 0),
      call('B', CatchUp::Nothing, 1), call('A', CatchUp::Nothing, 0), failedCreation(1),
      call('A', CatchUp::Nothing, 0), call('B', CatchUp::Select, 1)}},
    {"tokens of one card on different applets",
     {create('A', 0, APPLET), create('B', 0, OTHER_APPLET), call('A', CatchUp::Select),
      call('A', CatchUp::Nothing), call('B', CatchUp::Select), call('A', CatchUp::Select)}},
};

TEST(CardCallTest, ATokenCatchesUpOnWhatHappenedToItsCardSinceItsLastCall) {
    for (const Scenario& scenario : SCENARIOS) {
        SCOPED_TRACE(scenario.name);
        Cards cards;
        for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
            const Step& step = scenario.steps[i];
            SCOPED_TRACE("step " + std::to_string(i + 1));
            switch (step.kind) {
                case Step::Create:
                    cards.create(step.token, step.card, step.applet);
                    break;
                case Step::FailedCreation:
                    cards.failCreation(step.card);
                    break;
                case Step::FailingCall:
                    cards.token(step.token).failedSelections = 1;
                    EXPECT_STREQ(text(cards.call(step.token, step.card)), text(step.expected));
                    break;
                case Step::Call:
                    EXPECT_STREQ(text(cards.call(step.token, step.card)), text(step.expected));
                    break;
                case Step::EndedEarly:
                    EXPECT_STREQ(text(cards.call(step.token, step.card, false)),
                                 text(step.expected));
                    break;
                case Step::Destroy:
                    cards.destroy(step.token);
                    break;
            }
        }
    }
}

// The turns keep a card while a token's last call or its creation was on it, and release it
// once no token counts on it and nobody has its turn.
TEST(CardCallTest, ACardIsKeptWhileATokenCountsOnItAndReleasedOnceNoneDoes) {
    Cards cards;
    cards.create('A', 0, APPLET);
    cards.create('B', 0, APPLET);
    EXPECT_EQ(cards.kept().kept.load(), 1);
    EXPECT_EQ(cards.kept().released.load(), 0);
    cards.call('A', 1);
    EXPECT_EQ(cards.kept().kept.load(), 2);
    EXPECT_EQ(cards.kept().released.load(), 0);
    cards.destroy('B');
    EXPECT_EQ(cards.kept().released.load(), 1);
    cards.call('A', 1);
    cards.destroy('A');
    EXPECT_EQ(cards.kept().kept.load(), 2);
    EXPECT_EQ(cards.kept().released.load(), 2);
}

// Tokens on plain cards for the tests of the turns, each thread with an identity of its own.
class TurnCards {
public:
    TurnCards() {
        for (std::size_t i = 0; i < TOKENS; ++i) {
            identities.emplace_back(new AddressIdentity(counts));
            module.RegisterToken(key(i), sh_ptr<libapdu::IToken>(new MemoryToken()), APPLET);
        }
    }
    ~TurnCards() {
        for (std::size_t i = 0; i < TOKENS; ++i) module.DestroyToken(key(i));
    }

    static long long key(std::size_t token) { return 0x7F00B000 + static_cast<long long>(token); }
    jobject card(std::size_t i) { return cardAt(cards[i]); }

    static const std::size_t TOKENS = 4;
    Kept counts;
    std::vector<std::unique_ptr<AddressIdentity>> identities;
    CAPDUTokenModule module;
    int cards[CARDS] = {0, 0};
};

// Thread "first" has card 0, for a call on token 0 or for a creation; thread "second" then
// calls on token 1 of the same card, and begins only once the first has ended.
TEST(CardCallTest, ACallWaitsForACallOnAnotherTokenOfItsCardAndForACreationOnIt) {
    for (CCardTurn::Kind holder : {CALL, CREATION}) {
        SCOPED_TRACE(holder == CALL ? "a call holds the card" : "a creation holds the card");
        TurnCards t;
        Events events;
        Latch taken;
        Latch end;
        std::thread first([&] {
            {
                std::unique_ptr<CCardCall> call;
                std::unique_ptr<CCardTurn> creation;
                if (holder == CALL)
                    call.reset(new CCardCall(t.module, t.key(0), *t.identities[0], t.card(0)));
                else
                    creation.reset(new CCardTurn(t.module.cards(), *t.identities[0], t.card(0),
                                                 CREATION));
                taken.open();
                end.waitOpen();
                events.add("first ends");
            }
        });
        mustOpen(taken, "the first step");
        std::thread second([&] {
            CCardCall call(t.module, t.key(1), *t.identities[1], t.card(0));
            events.add("second began");
        });
        // The second thread found the card taken and went to wait.
        mustWait(t.module.turns(), 1, "the second call");
        end.open();
        first.join();
        second.join();
        EXPECT_EQ(events.list(), (std::vector<std::string>{"first ends", "second began"}));
    }
}

TEST(CardCallTest, CallsOnDifferentCardsDoNotWaitForEachOther) {
    TurnCards t;
    Events events;
    Latch taken;
    Latch otherDone;
    std::thread first([&] {
        CCardCall call(t.module, t.key(0), *t.identities[0], t.card(0));
        taken.open();
        // A card that hangs in its transmit until the call on the other card is through.
        otherDone.waitOpen();
        events.add("first ends");
    });
    mustOpen(taken, "the first call");
    {
        CCardCall call(t.module, t.key(1), *t.identities[1], t.card(1));
        events.add("other card's call began");
    }
    otherDone.open();
    first.join();
    EXPECT_EQ(events.list(), (std::vector<std::string>{"other card's call began", "first ends"}));
}

// What the card's transmit may do on the thread that has the card: only a creation nested in
// a creation goes on, since every probe selects its applet anew; anything else would move the
// card under the outer step's exchanges. A refusal leaves the outer step's turn as it was,
// and a step on another card goes on.
TEST(CardCallTest, OnlyACreationNestedInACreationOnTheSameCardGoesOn) {
    const struct {
        const char* name;
        CCardTurn::Kind outer;
        CCardTurn::Kind inner;
        std::size_t innerToken;
        long long raised;
    } cases[] = {
        {"a creation in a creation", CREATION, CREATION, 0, -1},
        {"a call in a creation", CREATION, CALL, 1, ERROR_TOKEN_BUSY},
        {"a creation in a call", CALL, CREATION, 0, ERROR_TOKEN_BUSY},
        {"a call on another token in a call", CALL, CALL, 1, ERROR_TOKEN_BUSY},
        {"a call on the same token in a call", CALL, CALL, 0, ERROR_TOKEN_BUSY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TurnCards t;
        AddressIdentity& mine = *t.identities[0];
        std::unique_ptr<CCardCall> outerCall;
        std::unique_ptr<CCardTurn> outerCreation;
        if (c.outer == CALL)
            outerCall.reset(new CCardCall(t.module, t.key(0), mine, t.card(0)));
        else
            outerCreation.reset(new CCardTurn(t.module.cards(), mine, t.card(0), CREATION));
        const auto nested = [&](std::size_t card) {
            if (c.inner == CALL) {
                CCardCall inner(t.module, t.key(c.innerToken), mine, t.card(card));
                inner.catchUp();
            } else {
                CCardTurn inner(t.module.cards(), mine, t.card(card), CREATION);
            }
        };
        EXPECT_EQ(bridgeRaised([&] { nested(0); }), c.raised);
        // On another card the same step waits for nothing, unless it is on the token whose
        // call is under way.
        EXPECT_EQ(bridgeRaised([&] { nested(1); }),
                  c.outer == CALL && c.inner == CALL && c.innerToken == 0 ? ERROR_TOKEN_BUSY
                                                                          : -1);
        // The outer step still has the card: another thread's call waits for its end.
        Events events;
        std::thread other([&] {
            CCardCall call(t.module, t.key(2), *t.identities[2], t.card(0));
            events.add("other began");
        });
        mustWait(t.module.turns(), 1, "the other thread's call");
        events.add("outer ends");
        outerCall.reset();
        outerCreation.reset();
        other.join();
        EXPECT_EQ(events.list(), (std::vector<std::string>{"outer ends", "other began"}));
    }
}

// Thread i has a call on token i of card i and, inside it, calls on token i + 2 of the other
// card. Thread 0 goes to wait for card 1; thread 1's wait for card 0 would close the circle and
// is refused at once. Its outer call then ends, and thread 0's inner call goes on.
TEST(CardCallTest, ACallWhoseWaitWouldCloseACircleOfCardsIsRefusedAtOnce) {
    TurnCards t;
    Events events;
    Latch outerTaken[CARDS];
    Latch goInner[CARDS];
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < CARDS; ++i) {
        threads.emplace_back([&, i] {
            const std::string name = std::to_string(i);
            AddressIdentity& mine = *t.identities[i];
            std::unique_ptr<CCardCall> outer(new CCardCall(t.module, t.key(i), mine, t.card(i)));
            outerTaken[i].open();
            goInner[i].waitOpen();
            const long long raised = bridgeRaised([&] {
                CCardCall inner(t.module, t.key(i + 2), mine, t.card((i + 1) % CARDS));
                events.add("inner " + name + " began");
            });
            if (raised == ERROR_WAIT_CIRCLE) events.add("inner " + name + " refused");
            events.add("outer " + name + " ends");
            outer.reset();
        });
    }
    for (Latch& l : outerTaken) mustOpen(l, "the outer calls");
    goInner[0].open();
    // Thread 0 found card 1 taken and went to wait.
    mustWait(t.module.turns(), 1, "thread 0's inner call");
    goInner[1].open();
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(events.list(), (std::vector<std::string>{"inner 1 refused", "outer 1 ends",
                                                       "inner 0 began", "outer 0 ends"}));
}

}  // namespace
