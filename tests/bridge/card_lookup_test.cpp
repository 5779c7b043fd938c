// How a creation or a call finds its card among those the process holds. A call compares its
// card with the card of its token's last call, once, however many cards are held; only a card
// it was not called with last is looked for among all of them. The comparisons (IsSameObject
// in the deliverables) run outside the turns' lock: a search holds up no step on any card, and
// two steps that come upon a new card at once still share one turn on it. Comparisons are
// counted, not timed. Run it under ThreadSanitizer (LIBAPDU_TSAN) too.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "APDUTokenModule.h"
#include "CardCall.h"
#include "CardTurns.h"
#include "memory_token.h"
#include "turn_testing.h"

namespace {

using BRNC::APDUSupport::CAPDUTokenModule;
using BRNC::APDUSupport::CCardCall;
using BRNC::APDUSupport::CCardTurn;
using bridge_testing::AddressIdentity;
using bridge_testing::cardAt;
using bridge_testing::CREATION;
using bridge_testing::Events;
using bridge_testing::HeldIdentity;
using bridge_testing::Kept;
using bridge_testing::Latch;
using bridge_testing::MemoryToken;
using bridge_testing::mustOpen;
using bridge_testing::mustWait;

const libapdu::u16 APPLET = 0x2205;

long long key(std::size_t token) { return 0x7F00D000 + static_cast<long long>(token); }

// Opens token `token` on `card` as a creation does.
void create(CAPDUTokenModule& module, AddressIdentity& identity, jobject card, std::size_t token) {
    CCardTurn turn(module.cards(), identity, card, CREATION);
    module.RegisterToken(key(token), sh_ptr<libapdu::IToken>(new MemoryToken()), APPLET);
    turn.madeToken(key(token), APPLET);
}

void call(CAPDUTokenModule& module, AddressIdentity& identity, jobject card, std::size_t token) {
    CCardCall call(module, key(token), identity, card);
    call.catchUp();
}

// The module goes before the identity that kept its cards, and the tokens before the module.
struct Module {
    Kept counts;
    AddressIdentity identity{counts};
    CAPDUTokenModule module;
    ~Module() {
        for (long long handle : module.KnownHandles()) module.DestroyToken(handle);
    }
};

// Token 0 is opened on its card after `others` cards that each hold an open token.
TEST(CardLookupTest, ACallComparesOnceWhateverTheNumberOfCardsHeld) {
    for (std::size_t others : {0u, 16u, 256u}) {
        SCOPED_TRACE(std::to_string(others) + " other cards");
        Module m;
        std::vector<int> places(others + 2);
        for (std::size_t i = 1; i <= others; ++i) {
            create(m.module, m.identity, cardAt(places[i]), i);
        }
        m.identity.comparisons = 0;
        create(m.module, m.identity, cardAt(places[0]), 0);
        // A creation has no token to go by: every card held is compared once.
        EXPECT_EQ(m.identity.comparisons.load(), static_cast<int>(others));

        for (int round = 0; round < 3; ++round) {
            m.identity.comparisons = 0;
            call(m.module, m.identity, cardAt(places[0]), 0);
            EXPECT_EQ(m.identity.comparisons.load(), 1);
        }

        // Another card than last time: the card of the last call first, then every card held.
        m.identity.comparisons = 0;
        call(m.module, m.identity, cardAt(places[others + 1]), 0);
        EXPECT_EQ(m.identity.comparisons.load(), static_cast<int>(1 + others + 1));
        m.identity.comparisons = 0;
        call(m.module, m.identity, cardAt(places[others + 1]), 0);
        EXPECT_EQ(m.identity.comparisons.load(), 1);
    }
}

// Thread "searching" opens a token on a new card and stops in its first comparison. Calls on
// the cards it compares with, and a creation on another new card, go through meanwhile.
TEST(CardLookupTest, ASearchAmongTheCardsHoldsUpNoStepOnThem) {
    Module m;
    int places[4] = {0, 0, 0, 0};
    create(m.module, m.identity, cardAt(places[0]), 0);
    create(m.module, m.identity, cardAt(places[1]), 1);
    HeldIdentity searching(m.counts);
    searching.holdComparing = true;
    Events events;
    std::thread search([&] {
        CCardTurn turn(m.module.cards(), searching, cardAt(places[2]), CREATION);
        events.add("search ended");
    });
    mustOpen(searching.held, "the search's first comparison");
    call(m.module, m.identity, cardAt(places[0]), 0);
    call(m.module, m.identity, cardAt(places[1]), 1);
    create(m.module, m.identity, cardAt(places[3]), 2);
    events.add("other steps ended");
    searching.goOn.open();
    search.join();
    EXPECT_EQ(events.list(), (std::vector<std::string>{"other steps ended", "search ended"}));
}

// Threads A and B open a token each on one new card. A finds no card held and stops before it
// keeps its own; B keeps the card and has its turn. A then finds the card that B kept, waits
// for B's turn to end, and gives back what it kept in vain.
TEST(CardLookupTest, TwoStepsThatComeUponANewCardAtOnceShareOneTurnOnIt) {
    Module m;
    int place = 0;
    HeldIdentity a(m.counts);
    a.holdKeeping = true;
    Events events;
    std::thread first([&] {
        CCardTurn turn(m.module.cards(), a, cardAt(place), CREATION);
        events.add("A began");
    });
    mustOpen(a.held, "A keeping the card");
    Latch bTaken;
    Latch bEnds;
    std::thread second([&] {
        CCardTurn turn(m.module.cards(), m.identity, cardAt(place), CREATION);
        events.add("B began");
        bTaken.open();
        bEnds.waitOpen();
        events.add("B ends");
    });
    mustOpen(bTaken, "B's creation");
    a.goOn.open();
    mustWait(m.module.turns(), 1, "A waiting for B's turn");
    bEnds.open();
    first.join();
    second.join();
    EXPECT_EQ(events.list(), (std::vector<std::string>{"B began", "B ends", "A began"}));
    EXPECT_EQ(m.counts.kept.load(), 2);
    EXPECT_EQ(m.counts.released.load(), 2);
}

}  // namespace
