// Waits for a turn, a card's or a token's, are served in the order they began: a thread that
// has just had the turn and asks again waits behind those already waiting, and a waiter that
// fails when its turn comes, or a wait refused before it began, holds up nobody behind it.
// Threads are put in line one at a time, each seen waiting before the next is started; no
// assertion depends on how long anything takes. Run it under ThreadSanitizer (LIBAPDU_TSAN)
// too.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "APDUTokenModule.h"
#include "BridgeErrors.h"
#include "CardCall.h"
#include "CardTurns.h"
#include "TokenTurn.h"
#include "bridge_raised.h"
#include "memory_token.h"
#include "turn_testing.h"

namespace {

using BRNC::APDUSupport::CAPDUTokenModule;
using BRNC::APDUSupport::CCardCall;
using BRNC::APDUSupport::CCardTurn;
using BRNC::APDUSupport::CTokenTurn;
using BRNC::APDUSupport::CTurns;
using BRNC::APDUSupport::ERROR_UNKNOWN_HANDLE;
using BRNC::APDUSupport::ERROR_WAIT_CIRCLE;
using bridge_testing::AddressIdentity;
using bridge_testing::bridgeRaised;
using bridge_testing::cardAt;
using bridge_testing::CREATION;
using bridge_testing::Events;
using bridge_testing::Kept;
using bridge_testing::Latch;
using bridge_testing::MemoryToken;
using bridge_testing::mustOpen;
using bridge_testing::mustWait;

const libapdu::u16 APPLET = 0x2205;
const std::size_t TOKENS = 8;
const std::size_t CARDS = 2;

// Tokens of a module on plain cards; every thread tells the cards apart alike.
class Cards {
public:
    Cards() : identity(counts) {
        for (std::size_t i = 0; i < TOKENS; ++i) {
            module.RegisterToken(key(i), sh_ptr<libapdu::IToken>(new MemoryToken()), APPLET);
        }
    }
    ~Cards() {
        for (long long handle : module.KnownHandles()) module.DestroyToken(handle);
    }

    static long long key(std::size_t token) { return 0x7F00C000 + static_cast<long long>(token); }
    jobject card(std::size_t i) { return cardAt(places[i]); }
    CTurns& turns() { return module.turns(); }

    Kept counts;
    AddressIdentity identity;
    CAPDUTokenModule module;
    int places[CARDS] = {0, 0};
};

// Whoever `who` is takes the turn for as long as the returned object lives.
typedef std::function<std::shared_ptr<void>(Cards&, std::size_t who)> Take;

std::shared_ptr<void> callOnCard0(Cards& c, std::size_t who) {
    return std::make_shared<CCardCall>(c.module, Cards::key(who), c.identity, c.card(0));
}

std::shared_ptr<void> creationOnCard0(Cards& c, std::size_t) {
    return std::make_shared<CCardTurn>(c.module.cards(), c.identity, c.card(0), CREATION);
}

std::shared_ptr<void> callOrCreationOnCard0(Cards& c, std::size_t who) {
    return who % 2 == 0 ? callOnCard0(c, who) : creationOnCard0(c, who);
}

// Every thread calls on the one token; the token's turn is what they wait for.
std::shared_ptr<void> callOnToken0(Cards& c, std::size_t) {
    return std::make_shared<CCardCall>(c.module, Cards::key(0), c.identity, c.card(0));
}

std::shared_ptr<void> tokenTurnOfToken0(Cards& c, std::size_t) {
    return std::make_shared<CTokenTurn>(c.turns(), c.module.TokenTurn(Cards::key(0)));
}

// The holder has the turn while threads 1 to 4 go to wait for it, one after the other. When
// its turn ends it asks again at once, and comes after all of them.
TEST(TurnOrderTest, WaitsAreServedInTheOrderTheyBegan) {
    const struct {
        const char* name;
        Take take;
    } cases[] = {
        {"calls on tokens of one card", callOnCard0},
        {"creations on one card", creationOnCard0},
        {"calls and creations on one card", callOrCreationOnCard0},
        {"calls on one token", callOnToken0},
        {"turns of one token", tokenTurnOfToken0},
    };
    const std::size_t WAITERS = 4;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Cards cards;
        Events events;
        Latch taken;
        Latch end;
        const std::size_t HOLDER = 5;
        std::thread holder([&] {
            std::shared_ptr<void> turn = c.take(cards, HOLDER);
            taken.open();
            end.waitOpen();
            turn.reset();
            turn = c.take(cards, HOLDER);
            events.add("holder again");
        });
        mustOpen(taken, "the holder");
        std::vector<std::thread> waiters;
        for (std::size_t i = 1; i <= WAITERS; ++i) {
            waiters.emplace_back([&, i] {
                std::shared_ptr<void> turn = c.take(cards, i);
                events.add("waiter " + std::to_string(i));
            });
            mustWait(cards.turns(), i, "waiter " + std::to_string(i));
        }
        end.open();
        holder.join();
        for (std::thread& t : waiters) t.join();
        EXPECT_EQ(events.list(), (std::vector<std::string>{"waiter 1", "waiter 2", "waiter 3",
                                                           "waiter 4", "holder again"}));
        EXPECT_EQ(cards.turns().waiting(), 0u);
    }
}

// Thread "doomed" waits for a turn behind the holder, and thread "behind" waits behind it.
// The doomed call's token is destroyed meanwhile: when the turn comes to it, the call raises
// the unknown-handle error, and the turn goes on to the thread behind it, which goes through
// or, on the same token, raises that error too.
TEST(TurnOrderTest, AWaiterWhoseCallFailsWhenItsTurnComesHoldsUpNobodyBehindIt) {
    const struct {
        const char* name;
        // The tokens of the holder, the doomed call and the call behind it, all on card 0.
        std::size_t holder, doomed, behind;
    } cases[] = {
        {"waiting for the card", 0, 1, 2},
        {"waiting for the token", 1, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Cards cards;
        Events events;
        Latch taken;
        Latch end;
        std::thread holder([&] {
            {
                CCardCall call(cards.module, Cards::key(c.holder), cards.identity, cards.card(0));
                taken.open();
                end.waitOpen();
                events.add("holder ends");
            }
        });
        mustOpen(taken, "the holder");
        long long doomedRaised = 0;
        std::thread doomed([&] {
            doomedRaised = bridgeRaised([&] {
                CCardCall call(cards.module, Cards::key(c.doomed), cards.identity, cards.card(0));
            });
        });
        mustWait(cards.turns(), 1, "the doomed call");
        long long behindRaised = 0;
        std::thread behind([&] {
            behindRaised = bridgeRaised([&] {
                CCardCall call(cards.module, Cards::key(c.behind), cards.identity, cards.card(0));
                events.add("behind began");
            });
        });
        mustWait(cards.turns(), 2, "the call behind it");
        // Destroyed while its call waits; the holder of that token's turn keeps the token for
        // its own call.
        cards.module.DestroyToken(Cards::key(c.doomed));
        end.open();
        holder.join();
        doomed.join();
        behind.join();
        EXPECT_EQ(doomedRaised, ERROR_UNKNOWN_HANDLE);
        const bool sameToken = c.behind == c.doomed;
        EXPECT_EQ(behindRaised, sameToken ? ERROR_UNKNOWN_HANDLE : -1);
        std::vector<std::string> expected{"holder ends"};
        if (!sameToken) expected.push_back("behind began");
        EXPECT_EQ(events.list(), expected);
        EXPECT_EQ(cards.turns().waiting(), 0u);
    }
}

// Thread A has card 0 and thread B card 1. B's transmit calls on a token of card 0 and waits
// behind A; thread C's call on card 0 waits behind B. A's transmit then calls on a token of
// card 1: that wait would close a circle and is refused before it begins, so it takes no place
// in line. A ends, B's inner call has card 0, and C has it after B's inner call.
TEST(TurnOrderTest, AWaitRefusedForClosingACircleTakesNoPlaceInLine) {
    Cards cards;
    Events events;
    Latch aTaken;
    Latch bTaken;
    Latch aGoesInner;
    std::thread a([&] {
        std::unique_ptr<CCardCall> outer(
            new CCardCall(cards.module, Cards::key(0), cards.identity, cards.card(0)));
        aTaken.open();
        aGoesInner.waitOpen();
        if (bridgeRaised([&] {
                CCardCall inner(cards.module, Cards::key(3), cards.identity, cards.card(1));
            }) == ERROR_WAIT_CIRCLE) {
            events.add("A's inner call refused");
        }
        events.add("A ends");
        outer.reset();
    });
    std::thread b([&] {
        mustOpen(aTaken, "A's call");
        std::unique_ptr<CCardCall> outer(
            new CCardCall(cards.module, Cards::key(1), cards.identity, cards.card(1)));
        bTaken.open();
        {
            CCardCall inner(cards.module, Cards::key(2), cards.identity, cards.card(0));
            events.add("B's inner call began");
        }
        outer.reset();
    });
    mustOpen(bTaken, "B's call");
    mustWait(cards.turns(), 1, "B's inner call");
    std::thread c([&] {
        CCardCall call(cards.module, Cards::key(4), cards.identity, cards.card(0));
        events.add("C began");
    });
    mustWait(cards.turns(), 2, "C's call");
    aGoesInner.open();
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(events.list(), (std::vector<std::string>{"A's inner call refused", "A ends",
                                                       "B's inner call began", "C began"}));
    EXPECT_EQ(cards.turns().waiting(), 0u);
}

}  // namespace
