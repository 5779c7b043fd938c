// Calls on one token take turns: one thread at a time, a call on the token from inside a call
// on it on the same thread refused, and a wait that would close a circle with a creation's
// card refused at once. Run it under ThreadSanitizer (LIBAPDU_TSAN) too.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BridgeErrors.h"
#include "CardTurns.h"
#include "TokenTurn.h"
#include "bridge_raised.h"
#include "turn_testing.h"

namespace {

using BRNC::APDUSupport::CCardTurn;
using BRNC::APDUSupport::CCardTurns;
using BRNC::APDUSupport::CTokenTurn;
using BRNC::APDUSupport::CTurns;
using BRNC::APDUSupport::ERROR_TOKEN_BUSY;
using BRNC::APDUSupport::ERROR_WAIT_CIRCLE;
using bridge_testing::AddressIdentity;
using bridge_testing::bridgeRaised;
using bridge_testing::cardAt;
using bridge_testing::CREATION;
using bridge_testing::Events;
using bridge_testing::Kept;
using bridge_testing::Latch;
using bridge_testing::mustOpen;
using bridge_testing::mustWait;

// Another thread's call waits for the call under way; a call on the token from inside it on
// the same thread is refused and leaves the outer call's turn as it was.
TEST(TokenTurnTest, ASecondCallWaitsAndANestedOneIsRefused) {
    CTurns turns;
    auto token = std::make_shared<CTurns::Turn>();
    Events events;
    Latch outerTaken;
    Latch outerEnds;
    std::thread outer([&] {
        CTokenTurn call(turns, token);
        outerTaken.open();
        EXPECT_EQ(bridgeRaised([&] { CTokenTurn nested(turns, token); }), ERROR_TOKEN_BUSY);
        outerEnds.waitOpen();
        events.add("outer ends");
    });
    mustOpen(outerTaken, "the outer call");
    std::thread second([&] {
        CTokenTurn call(turns, token);
        events.add("second began");
    });
    outerEnds.open();
    outer.join();
    second.join();
    EXPECT_EQ(events.list(), (std::vector<std::string>{"outer ends", "second began"}));
    EXPECT_EQ(token->holder, std::thread::id());
}

// Thread "call" has a call on a token, and its card's transmit opens a token on a card that
// thread "creation" is creating on: it waits. The creation's transmit then calls on the
// token; that wait would close the circle and is refused at once. The creation ends, the
// inner creation goes on, and the call ends.
TEST(TokenTurnTest, ACallWhoseWaitWouldCloseACircleWithACreationIsRefusedAtOnce) {
    CTurns turns;
    CCardTurns creations(turns);
    Kept counts;
    int card = 0;
    auto token = std::make_shared<CTurns::Turn>();
    Events events;
    Latch callTaken;
    Latch creationTaken;
    Latch callEnded;
    Latch creationEnded;
    AddressIdentity callersIdentity(counts);
    // The card that the creation kept goes on to the call's inner creation: what kept it
    // outlives the creation's thread.
    AddressIdentity creatorsIdentity(counts);
    std::thread call([&] {
        std::unique_ptr<CTokenTurn> outer(new CTokenTurn(turns, token));
        callTaken.open();
        mustOpen(creationTaken, "the creation");
        {
            CCardTurn inner(creations, callersIdentity, cardAt(card), CREATION);
            events.add("inner creation began");
        }
        events.add("call ends");
        outer.reset();
        callEnded.open();
    });
    mustOpen(callTaken, "the call");
    std::thread creation([&] {
        std::unique_ptr<CCardTurn> outer(
            new CCardTurn(creations, creatorsIdentity, cardAt(card), CREATION));
        creationTaken.open();
        // The call's thread found the card taken and went to wait.
        mustWait(turns, 1, "the inner creation");
        if (bridgeRaised([&] { CTokenTurn inner(turns, token); }) == ERROR_WAIT_CIRCLE) {
            events.add("inner call refused");
        }
        events.add("creation ends");
        outer.reset();
        creationEnded.open();
    });
    mustOpen(creationEnded, "the creation's end");
    mustOpen(callEnded, "the call's end");
    call.join();
    creation.join();
    EXPECT_EQ(events.list(), (std::vector<std::string>{"inner call refused", "creation ends",
                                                       "inner creation began", "call ends"}));
    // One reference to the card: the inner creation had it handed over.
    EXPECT_EQ(counts.kept.load(), 1);
    EXPECT_EQ(counts.released.load(), 1);
    EXPECT_EQ(token->holder, std::thread::id());
}

}  // namespace
