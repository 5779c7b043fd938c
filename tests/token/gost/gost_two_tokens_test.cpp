// Two tokens on one simulated Gost card, as the provider keeps one per handle, each running
// the provider's container operations. Before a token's operation, when the other token (or
// its creation) used the card since this token's last one, the token forgets what it read of
// the card, as the bridge has it do; its stale catalogue would otherwise give a name a second
// object, keep a container the other token filled, or miss the other token's file.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cards/applet_gost.h"
#include "cards/card_factory.h"
#include "container_steps.h"
#include "libapdu.helper.h"
#include "support/borrowed_card.h"
#include "support/container_files.h"
#include "support/hex.h"
#include "support/raised.h"

using namespace libapdu;
using namespace gost_testing;
using namespace testing_support;

namespace {

const u16 GOST_APPLET = 0x2202;
const bytes USER_PIN = hex("31 32 33 34 35 36");

// The container files the cases use, with the provider's initial sizes.
const ContainerFile FILES[] = {
    {0xF001, 64, true},
    {0xF002, 80, true},
    {0xF003, 2048, false},
};

const ContainerFile& fileNamed(u16 fid) {
    for (const ContainerFile& f : FILES)
        if (f.fid == fid) return f;
    throw std::invalid_argument("no such container file");
}

std::unique_ptr<IToken> openToken(simcards::SimulatedCard& card) {
    std::unique_ptr<ISender> sender(new BorrowedCard(card));
    std::unique_ptr<IToken> token = IToken::create(sender);
    token->selectApplet(GOST_APPLET);
    token->pin()->select(token->pin()->pathUser());
    token->pin()->login(USER_PIN);
    return token;
}

// One card and its two tokens, A and B, opened in that order.
class SharedCard {
public:
    SharedCard() {
        m_tokens[0] = openToken(*card);
        m_tokens[1] = openToken(*card);
        m_last = 1;
    }

    // The token for its next operation: it forgets what it read of the card when the other
    // token used the card since its own last operation.
    IToken& turn(char who) {
        const int index = who == 'A' ? 0 : 1;
        if (m_last != index) m_tokens[index]->forgetCard();
        m_last = index;
        return *m_tokens[index];
    }

    std::unique_ptr<simcards::SimulatedCard> card = simcards::makeCard("Gost");

private:
    std::unique_ptr<IToken> m_tokens[2];
    int m_last = -1;
};

enum class Op { Open, Store, Delete, CloseRemoving };

struct Step {
    char who;
    Op op;
    u16 container;
    u16 fid;             // Store and Delete
    std::size_t length;  // Store: the data's length
    int result;
};

// The data that the step at `index` stores.
bytes stepData(const Step& step, std::size_t index) {
    return pattern(step.length, static_cast<u8>(0x10 * (index + 1)));
}

int run(SharedCard& shared, const Step& step, std::size_t index) {
    IToken& token = shared.turn(step.who);
    const CAdapter adapter = TokenToAdapter(&token);
    return raised([&] {
        switch (step.op) {
            case Op::Open:
                openContainer(adapter, step.container, true);
                break;
            case Op::Store:
                storeContainerFile(adapter, step.container, fileNamed(step.fid),
                                   stepData(step, index));
                break;
            case Op::Delete:
                deleteContainerFile(adapter, step.container, step.fid);
                break;
            case Op::CloseRemoving:
                closeContainer(adapter, step.container, true);
                break;
        }
    });
}

// What a new token finds on the card at the end: one file and the step whose data it holds.
struct Found {
    u16 container;
    u16 fid;
    std::size_t storedBy;
};

struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<u16> containers;
    std::vector<Found> files;
};

const u16 CC00 = 0xCC00, CC01 = 0xCC01;

const Case CASES[] = {
    {"both open one container, then both store one file: the last store is read",
     {{'B', Op::Open, CC00, 0, 0, NO_ERROR},
      {'A', Op::Open, CC00, 0, 0, NO_ERROR},
      {'B', Op::Store, CC00, 0xF002, 8, NO_ERROR},
      {'A', Op::Store, CC00, 0xF002, 60, NO_ERROR}},
     {CC00},
     {{CC00, 0xF002, 3}}},
    {"a container that the other token filled is not removed as empty",
     {{'B', Op::Open, CC00, 0, 0, NO_ERROR},
      {'A', Op::Open, CC00, 0, 0, NO_ERROR},
      {'A', Op::Store, CC00, 0xF001, 10, NO_ERROR},
      {'B', Op::CloseRemoving, CC00, 0, 0, 0x6900}},
     {CC00},
     {{CC00, 0xF001, 2}}},
    {"a file deleted after the other token stored it is gone",
     {{'A', Op::Open, CC00, 0, 0, NO_ERROR},
      {'B', Op::Open, CC00, 0, 0, NO_ERROR},
      {'A', Op::Store, CC00, 0xF003, 20, NO_ERROR},
      {'B', Op::Store, CC00, 0xF003, 30, NO_ERROR},
      {'A', Op::Delete, CC00, 0xF003, 0, NO_ERROR}},
     {},
     {}},
    {"a container in one token's memory alone outlives the other token's changes",
     {{'A', Op::Open, CC00, 0, 0, NO_ERROR},
      {'B', Op::Open, CC01, 0, 0, NO_ERROR},
      {'B', Op::Store, CC01, 0xF001, 10, NO_ERROR},
      {'A', Op::CloseRemoving, CC00, 0, 0, NO_ERROR},
      {'B', Op::Delete, CC01, 0xF001, 0, NO_ERROR},
      {'B', Op::CloseRemoving, CC01, 0, 0, NO_ERROR}},
     {},
     {}},
};

}  // namespace

TEST(GostTwoTokens, EachTokenReadsTheCardAfreshAfterTheOtherUsedIt) {
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        SharedCard shared;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i) + " by " + c.steps[i].who);
            EXPECT_EQ(run(shared, c.steps[i], i), c.steps[i].result);
        }
        // What every call reported is what a new token finds.
        std::unique_ptr<IToken> fresh = openToken(*shared.card);
        const CAdapter adapter = TokenToAdapter(fresh.get());
        EXPECT_EQ(containers(adapter), c.containers);
        for (const Found& f : c.files) {
            const bytes stored = stepData(c.steps[f.storedBy], f.storedBy);
            bytes read = readContainerFile(adapter, f.container, f.fid);
            read.resize(std::min(read.size(), stored.size()));
            EXPECT_EQ(toHex(read), toHex(stored));
        }
        // One object per stored file, and a data object per read-protected one.
        std::size_t objects = 0;
        for (const Found& f : c.files) objects += fileNamed(f.fid).readProtected ? 2 : 1;
        EXPECT_EQ(shared.card->applet<simcards::GostApplet>()->store().objects().size(), objects);
    }
}

TEST(GostTwoTokens, ForgettingSendsNothingAndDropsThePinStateReadFromTheCard) {
    SharedCard shared;
    IAppPin& pinA = *shared.turn('A').pin();
    pinA.select(pinA.pathUser());
    EXPECT_EQ(pinA.info().triesLeft, 3);
    IAppPin& pinB = *shared.turn('B').pin();
    pinB.select(pinB.pathUser());
    EXPECT_EQ(raised([&] { pinB.login(hex("30 30 30 30 30 30")); }), 0x6300);

    const std::size_t sent = shared.card->commandCount();
    shared.turn('A');
    EXPECT_EQ(shared.card->commandCount(), sent);
    // Nothing that A read before the wrong PIN is given as the PIN's state.
    const CPinInfo unknown;
    EXPECT_EQ(pinA.info().triesLeft, unknown.triesLeft);
    EXPECT_EQ(pinA.info().verifyState, unknown.verifyState);
    pinA.select(pinA.pathUser());
    EXPECT_EQ(pinA.info().triesLeft, 2);
}
