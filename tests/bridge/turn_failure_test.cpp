// A creation or a call that fails inside the turns, an allocation that fails included, gives
// back every turn it took, and leaves no card kept that nobody counts on. Each step runs again
// and again on a fresh module, its first allocation failing, then its second, and so on until
// it goes through with none failing: from finding its card, past its waits, to giving its
// turns back. After each run another thread calls on the tokens and creates on the cards,
// which it could not do were a turn left held. Run it under ThreadSanitizer (LIBAPDU_TSAN)
// too.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <new>
#include <string>
#include <thread>

#include "APDUTokenModule.h"
#include "CardCall.h"
#include "CardTurns.h"
#include "failing_allocations.h"
#include "memory_token.h"
#include "turn_testing.h"

namespace {

using BRNC::APDUSupport::CAPDUTokenModule;
using BRNC::APDUSupport::CCardCall;
using BRNC::APDUSupport::CCardTurn;
using bridge_testing::AddressIdentity;
using bridge_testing::cardAt;
using bridge_testing::CREATION;
using bridge_testing::FailingAllocation;
using bridge_testing::HeldIdentity;
using bridge_testing::Kept;
using bridge_testing::Latch;
using bridge_testing::MemoryToken;
using bridge_testing::mustHappen;
using bridge_testing::mustOpen;

const libapdu::u16 APPLET = 0x2205;

// Token 0 opened on card 0 and token 1 on card 1; a creation may make one more, which the
// module never hears of. The step tells the cards apart with an identity of its own.
class World {
public:
    explicit World(Kept& counts) : identity(counts), stepIdentity(counts) {
        for (std::size_t i = 0; i < 2; ++i) {
            CCardTurn turn(module.cards(), identity, card(i), CREATION);
            module.RegisterToken(key(i), sh_ptr<libapdu::IToken>(new MemoryToken()), APPLET);
            turn.madeToken(key(i), APPLET);
        }
    }
    ~World() { dropTokens(); }

    static long long key(std::size_t token) { return 0x7F00F000 + static_cast<long long>(token); }
    static const std::size_t MADE = 2;
    jobject card(std::size_t i) { return cardAt(places[i]); }

    void call(std::size_t token, std::size_t onCard) { call(token, onCard, identity); }
    void call(std::size_t token, std::size_t onCard, AddressIdentity& by) {
        CCardCall call(module, key(token), by, card(onCard));
        call.catchUp();
    }
    void create(std::size_t onCard) {
        CCardTurn turn(module.cards(), stepIdentity, card(onCard), CREATION);
    }
    void dropTokens() {
        for (long long handle : module.KnownHandles()) module.DestroyToken(handle);
        module.cards().tokenGone(key(MADE));
    }

    AddressIdentity identity;
    HeldIdentity stepIdentity;
    int places[3] = {0, 0, 0};
    CAPDUTokenModule module;
};

struct Case {
    const char* name;
    // Another thread's call on a token and a card, which the step waits for; none when
    // `holderToken` is NONE.
    std::size_t holderToken;
    std::size_t holderCard;
    void (*step)(World&);
    // The holder's call comes only while the step keeps a card that it has not found, and
    // finds that card first: the step then gives back what it kept in vain.
    bool holderWhileKeeping = false;
};

const std::size_t NONE = ~std::size_t(0);

const Case CASES[] = {
    {"a call that moves its token to a new card, leaving its last one to nobody", NONE, 0,
     [](World& w) { w.call(0, 2, w.stepIdentity); }},
    {"a call on the card its token is on", NONE, 0,
     [](World& w) { w.call(0, 0, w.stepIdentity); }},
    {"a creation that makes a token on a new card", NONE, 0,
     [](World& w) {
         CCardTurn turn(w.module.cards(), w.stepIdentity, w.card(2), CREATION);
         turn.madeToken(World::key(World::MADE), APPLET);
     }},
    {"a creation that makes nothing, on a card it leaves to nobody", NONE, 0,
     [](World& w) { w.create(2); }},
    {"a call that waits for a call on another token of its card", 1, 0,
     [](World& w) { w.call(0, 0, w.stepIdentity); }},
    {"a call that waits for a call on its token", 0, 0,
     [](World& w) { w.call(0, 0, w.stepIdentity); }},
    {"a creation on a new card that another thread's call keeps first", 1, 2,
     [](World& w) { w.create(2); }, true},
};

// The step with its allocation after `spared` failing, on a thread of its own that stays until
// the turns are checked: a thread started after it ended could get its id, and then find its
// own what the step left held. Returns whether that allocation came.
bool runFailing(World& w, const Case& c, unsigned long spared) {
    Latch holds;
    Latch holderEnds;
    std::thread holder;
    const auto startHolder = [&] {
        holder = std::thread([&] {
            CCardCall call(w.module, World::key(c.holderToken), w.identity, w.card(c.holderCard));
            holds.open();
            mustOpen(holderEnds, "the holder let end");
        });
        mustOpen(holds, "the holder's call");
    };
    if (c.holderToken != NONE && !c.holderWhileKeeping) startHolder();
    w.stepIdentity.holdKeeping = c.holderWhileKeeping;
    std::atomic<bool> stepEnded{false};
    bool failed = false;
    Latch checked;
    std::thread stepper([&] {
        {
            FailingAllocation failing(spared);
            try {
                c.step(w);
            } catch (const std::bad_alloc&) {
            }
            failed = failing.failed();
        }
        stepEnded = true;
        mustOpen(checked, "the turns checked");
    });
    if (c.holderWhileKeeping) {
        // The failure may have come before the step kept anything.
        mustHappen([&] { return stepEnded || w.stepIdentity.held.isOpen(); },
                   "the step keeping its card, or ended");
        startHolder();
        w.stepIdentity.goOn.open();
    }
    if (holder.joinable()) {
        mustHappen([&] { return stepEnded || w.module.turns().waiting() > 0; },
                   "the step waiting or ended");
        holderEnds.open();
        holder.join();
    }
    mustHappen([&] { return stepEnded.load(); }, "the step's end");

    Latch through;
    std::thread next([&] {
        w.call(0, 0);
        w.call(1, 1);
        for (std::size_t i = 0; i < 3; ++i) {
            CCardTurn turn(w.module.cards(), w.identity, w.card(i), CREATION);
        }
        through.open();
    });
    mustOpen(through, "steps of another thread after the step, which failed: " +
                          std::string(failed ? "yes" : "no"));
    next.join();
    checked.open();
    stepper.join();
    return failed;
}

TEST(TurnFailureTest, AStepThatFailsAnywhereInsideTheTurnsGivesBackEveryTurnItTook) {
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        unsigned long failures = 0;
        for (unsigned long spared = 0;; ++spared) {
            SCOPED_TRACE("failing allocation " + std::to_string(spared + 1));
            ASSERT_LT(spared, 10000u) << "the step never went through";
            Kept counts;
            bool failed = false;
            {
                World w(counts);
                failed = runFailing(w, c, spared);
                EXPECT_EQ(w.module.turns().waiting(), 0u);
                // Once no token counts on a card and nobody has its turn, it is released.
                w.dropTokens();
                EXPECT_EQ(counts.released.load(), counts.kept.load());
            }
            if (!failed) break;
            ++failures;
        }
        // The sweep went past allocations of the step, not only through it.
        EXPECT_GT(failures, 0u);
    }
}

}  // namespace
