// A Vuvizoduv creation either makes its object and returns, or raises having taken back what
// it made; only a CREATE whose own answer was lost may leave its object behind a failure.
// The home directory that a select makes when it is missing is taken back too when the card
// cannot be put on it afterwards. Each failure is followed by the same token's next call,
// which works once the card answers again.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "card_tokens.h"
#include "cards/applet_vuvizoduv.h"
#include "cards/card_factory.h"
#include "libapdu.helper.h"
#include "support/container_files.h"
#include "support/hex.h"
#include "support/raised.h"
#include "vuvizoduv_fixture.h"

using namespace libapdu;
using namespace testing_support;
using namespace vuvtest;
using simcards::SimulatedCard;
using simcards::VuvizoduvApplet;
using simcards::VuvizoduvObject;

namespace {

const path HOME = {0x3F00, 0x3000, 0x3002, 0x5000};
const path CONTAINER = {0xE00E, 0x0B00, 0x0A17};

bool isSelectOfHome(const bytes& command) { return command == hex(SELECT_HOME); }
bool isCreate(const bytes& command) {
    return command.size() > 1 && command[0] == 0x00 && command[1] == 0xE0;
}

// A card with a logged-in token on it.
struct Card {
    Card() : card(simcards::makeCard("Vuvizoduv")), vuv(*card->applet<VuvizoduvApplet>()),
             token(tokenOn(*card)) {
        loginUser(*token);
    }

    std::unique_ptr<SimulatedCard> card;
    VuvizoduvApplet& vuv;
    std::unique_ptr<IToken> token;
};

// The named directory of a logical path on the card, or null.
VuvizoduvObject* namedDirectory(VuvizoduvApplet& vuv, const std::string& logical) {
    return vuv.tree().findDfName(hex(dfName(logical)));
}

}  // namespace

TEST(VuvizoduvTakeBack, AHomeDirectoryTheCardCannotBePutOnIsTakenBack) {
    using Picked = SimulatedCard::CommandTest;
    struct Case {
        const char* what;
        // Arms the fault for the SELECT of the home directory that follows its creation.
        std::function<void(SimulatedCard&, Picked)> arm;
    };
    const Case cases[] = {
        {"refused", [](SimulatedCard& c, Picked is) { c.failFirst(is, 0x6F00); }},
        {"transport broken", [](SimulatedCard& c, Picked is) { c.breakAtFirst(is); }},
        {"answer lost", [](SimulatedCard& c, Picked is) { c.loseAnswerOfFirst(is, 0x6F00); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Card t;
        // The first SELECT of the home directory finds it missing; the second follows its
        // creation.
        int selects = 0;
        c.arm(*t.card,
              [&](const bytes& command) { return isSelectOfHome(command) && ++selects == 2; });
        EXPECT_TRUE(fails([&] { t.token->fs()->select({}); }));
        EXPECT_EQ(selects, 2);
        EXPECT_EQ(t.vuv.tree().find(HOME), nullptr);

        const bytes data = contentOf(0xF001, 0x40);
        storeFile(adapterOf(*t.token), CONTAINER, 0xF001, data, true);
        EXPECT_EQ(readFile(adapterOf(*t.token), fileIn(CONTAINER, 0xF001)), data);
    }
}

TEST(VuvizoduvTakeBack, ACreateThatFailsAtAnyCommandLeavesNothingButALostCreate) {
    struct Kind {
        const char* what;
        path parent;
        u16 fid;
        CFileInfo info;
        // Whether the object is on the card.
        std::function<bool(VuvizoduvApplet&)> made;
    };
    const Kind kinds[] = {
        {"named directory", {0xE00E, 0x0B00}, 0x0A18, CFileInfo(2, 0, 0, 0x20),
         [](VuvizoduvApplet& v) { return namedDirectory(v, "E00E 0B00 0A18") != nullptr; }},
        {"file in a named directory", CONTAINER, 0xF009, CFileInfo(1, 0x20, 0x20, 0x20),
         [](VuvizoduvApplet& v) {
             const VuvizoduvObject* dir = namedDirectory(v, "E00E 0B00 0A17");
             return simcards::VuvizoduvTree::childOf(*dir, 0xF009) != nullptr;
         }},
        {"key file", {0x3F00, 0x3000, 0x3002}, 0x0042, CFileInfo(4, 128, 0, 0),
         [](VuvizoduvApplet& v) {
             return v.tree().find({0x3F00, 0x3000, 0x3002, 0x0042}) != nullptr;
         }},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.what);
        const auto prepare = [&](Card& t) {
            storeFile(adapterOf(*t.token), CONTAINER, 0xF001, contentOf(0xF001, 0x10), true);
            t.token->fs()->select(kind.parent);
            return t.card->commandCount();
        };
        std::size_t commands = 0;
        {
            Card t;
            const std::size_t before = prepare(t);
            t.token->fs()->create(kind.fid, kind.info);
            ASSERT_TRUE(kind.made(t.vuv));
            commands = t.card->commandCount() - before;
        }
        for (std::size_t k = 1; k <= commands; ++k) {
            for (const bool lost : {false, true}) {
                SCOPED_TRACE(std::to_string(k) + (lost ? ", answer lost" : ", refused"));
                Card t;
                const std::size_t at = prepare(t) + k;
                if (lost)
                    t.card->loseAnswerAt(at, 0x6F00);
                else
                    t.card->failAt(at, 0x6F00);
                const bool failed = fails([&] { t.token->fs()->create(kind.fid, kind.info); });
                // The CREATE was the last command, and its answer was lost.
                const bool lostCreate = lost && t.card->commandCount() == at &&
                                        isCreate(t.card->log().back().command);
                EXPECT_EQ(kind.made(t.vuv), !failed || lostCreate);
                if (kind.made(t.vuv)) continue;
                t.token->fs()->select(kind.parent);
                t.token->fs()->create(kind.fid, kind.info);
                EXPECT_TRUE(kind.made(t.vuv));
            }
        }
    }
}
