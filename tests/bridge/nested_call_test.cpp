// A call that Java code makes from inside another call's card exchange, while a call of
// another thread on the same token is still finding its card. The nested call is refused
// when it is on the card its thread holds, and goes on when it is not, and in neither case
// does it wait for the token behind the other thread's call: were it to, that call would find
// the card held by a thread waiting for it, and be refused as a circle that only the nesting
// made. The other thread's call waits for the card and goes on once the outer call ends.
// Comparisons are held by the test, not timed. Run it under ThreadSanitizer (LIBAPDU_TSAN)
// too.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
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
using bridge_testing::AddressIdentity;
using bridge_testing::bridgeRaised;
using bridge_testing::cardAt;
using bridge_testing::CREATION;
using bridge_testing::Events;
using bridge_testing::HeldIdentity;
using bridge_testing::Kept;
using bridge_testing::Latch;
using bridge_testing::MemoryToken;
using bridge_testing::mustHappen;
using bridge_testing::mustOpen;

const libapdu::u16 APPLET = 0x2205;
// T is the token both threads call on; H's outer call is on U. Both were opened on card C.
const long long T = 0x7F00E001;
const long long U = 0x7F00E002;
const std::size_t C = 0;
const std::size_t D = 1;

// The module goes before the identities that kept its cards, and the tokens before the module.
// H and P each tell the cards apart with an identity of their own.
struct Module {
    Module() : identity(counts), hIdentity(counts), pIdentity(counts) {
        for (long long token : {T, U}) {
            CCardTurn turn(module.cards(), identity, card(C), CREATION);
            module.RegisterToken(token, sh_ptr<libapdu::IToken>(new MemoryToken()), APPLET);
            turn.madeToken(token, APPLET);
        }
    }
    ~Module() {
        for (long long handle : module.KnownHandles()) module.DestroyToken(handle);
    }
    jobject card(std::size_t i) { return cardAt(places[i]); }

    Kept counts;
    AddressIdentity identity;
    AddressIdentity hIdentity;
    HeldIdentity pIdentity;
    int places[2] = {0, 0};
    CAPDUTokenModule module;
};

// Thread H has card C for a call on U; thread P's call on T then stops in its first comparison
// (of C, T's last card, with its own card C). H's transmit calls on T, on C or on card D, and
// only then does P's comparison go on.
TEST(NestedCallTest, ANestedCallWaitsForNoCallOfAnotherThreadThatIsStillFindingItsCard) {
    const struct {
        const char* name;
        std::size_t nestedCard;
        long long nestedRaised;
        const char* nestedEvent;
    } cases[] = {
        {"nested on the card its thread holds", C, ERROR_TOKEN_BUSY, "H's nested call refused"},
        {"on another card", D, -1, "H's nested call began"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Module m;
        Events events;
        Latch hHolds;
        Latch hGoesNested;
        Latch hEndsOuter;
        std::atomic<bool> nestedEnded{false};
        long long nestedRaised = 0;
        AddressIdentity& hIdentity = m.hIdentity;
        std::thread h([&] {
            std::unique_ptr<CCardCall> outer(new CCardCall(m.module, U, hIdentity, m.card(C)));
            hHolds.open();
            mustOpen(hGoesNested, "H's nested call let go");
            nestedRaised = bridgeRaised([&] {
                CCardCall nested(m.module, T, hIdentity, m.card(c.nestedCard));
                nested.catchUp();
                events.add("H's nested call began");
            });
            if (nestedRaised == ERROR_TOKEN_BUSY) events.add("H's nested call refused");
            nestedEnded = true;
            mustOpen(hEndsOuter, "H's outer call let end");
            events.add("H's outer call ends");
            outer.reset();
        });
        mustOpen(hHolds, "H's outer call");

        HeldIdentity& pIdentity = m.pIdentity;
        pIdentity.holdComparing = true;
        std::atomic<bool> pEnded{false};
        long long pRaised = 0;
        std::thread p([&] {
            pRaised = bridgeRaised([&] {
                CCardCall call(m.module, T, pIdentity, m.card(C));
                call.catchUp();
                events.add("P's call began");
            });
            pEnded = true;
        });
        mustOpen(pIdentity.held, "P's comparison");

        hGoesNested.open();
        // Refused, or through, at once; a nested call that went to wait for T instead is seen
        // waiting, and the events show it.
        mustHappen([&] { return nestedEnded || m.module.turns().waiting() > 0; },
                   "H's nested call ended or went to wait");
        events.add("P's comparison goes on");
        pIdentity.goOn.open();
        mustHappen([&] { return nestedEnded.load(); }, "H's nested call ended");
        // P has T's turn and waits for C, or ended without it.
        mustHappen([&] { return pEnded || m.module.turns().waiting() > 0; },
                   "P's call waiting for the card or ended");
        hEndsOuter.open();
        h.join();
        p.join();

        EXPECT_EQ(nestedRaised, c.nestedRaised);
        EXPECT_EQ(pRaised, -1);
        EXPECT_EQ(events.list(),
                  (std::vector<std::string>{c.nestedEvent, "P's comparison goes on",
                                            "H's outer call ends", "P's call began"}));
        EXPECT_EQ(m.module.turns().waiting(), 0u);
    }
}

}  // namespace
