// Two tokens on one card, as two of the provider's handles: one selects, the other selects
// something else, and the first is told to forget the card before its next operation. Its
// file system then counts nothing as selected: an operation that acts on the card's current
// object without selecting it first is refused before anything is sent, where the cursor it
// kept would have led it into the other token's object. Selecting again reads the card afresh.
#include <gtest/gtest.h>

#include <functional>

#include "cards/card_factory.h"
#include "family_tokens.h"
#include "libapdu.helper.h"
#include "support/container_files.h"
#include "support/raised.h"

using namespace libapdu;
using namespace testing_support;
using fs_testing::FamilyCard;
using fs_testing::holds;
using simcards::SimulatedCard;

namespace {

const path CONTAINER = {0xE00E, 0x0B00, 0x0C01};
const path OTHER_DIRECTORY = {0xE00E, 0x0B00};
const u16 MINE = 0xF001;
const u16 THEIRS = 0xF002;
const std::size_t FILE_SIZE = 16;

const FamilyCard FAMILIES[] = {
    {"Java", 0x2001, "1234"},   {"Minsa", 0x2204, "1234"},   {"Velt16", 0x1002, "1234"},
    {"Velt42", 0x1002, "1234"}, {"Gost2", 0x2206, "123456"}, {"Karo", 0x1001, "1234"},
};

// A container with two files, and two tokens on the card: one that the test tells to forget
// it, and the other party.
class ForgetCard : public ::testing::TestWithParam<FamilyCard> {
protected:
    void SetUp() override {
        card = simcards::makeCard(GetParam().card);
        forgetful = fs_testing::openToken(*card, GetParam());
        other = fs_testing::openToken(*card, GetParam());
        fs_testing::login(*forgetful, GetParam());
        for (u16 fid : {MINE, THEIRS})
            storeFile(TokenToAdapter(forgetful.get()), CONTAINER, fid,
                      contentOf(fid, FILE_SIZE), false);
    }

    // The forgetful token's own way to the card.
    BorrowedCard& transport() { return dynamic_cast<BorrowedCard&>(*forgetful->sender()); }

    bytes content(u16 fid) {
        return readFile(TokenToAdapter(other.get()), fileIn(CONTAINER, fid));
    }

    std::unique_ptr<SimulatedCard> card;
    std::unique_ptr<IToken> forgetful;
    std::unique_ptr<IToken> other;
};

INSTANTIATE_TEST_SUITE_P(Families, ForgetCard, ::testing::ValuesIn(FAMILIES),
                         [](const auto& info) { return std::string(info.param.card); });

}  // namespace

TEST_P(ForgetCard, AWriteAfterAnotherPartyMovedTheCardGoesNowhere) {
    forgetful->fs()->select(fileIn(CONTAINER, MINE));
    other->fs()->select(fileIn(CONTAINER, THEIRS));
    const std::size_t sent = card->commandCount();
    forgetful->forgetCard();

    const bytes update = pattern(FILE_SIZE, 0xA5);
    EXPECT_EQ(raised([&] { forgetful->fs()->write(update, 0); }), 0x6900);
    EXPECT_EQ(card->commandCount(), sent);
    EXPECT_EQ(content(THEIRS), contentOf(THEIRS, FILE_SIZE));

    // Selected again, the file is the token's own and takes the write.
    forgetful->fs()->select(fileIn(CONTAINER, MINE));
    forgetful->fs()->write(update, 0);
    EXPECT_EQ(content(MINE), update);
    EXPECT_EQ(content(THEIRS), contentOf(THEIRS, FILE_SIZE));
}

// Each operation that acts on what the card has selected, after the token selected one
// object and the other party another. A create would have made its file in the other party's
// directory, and reported success.
TEST_P(ForgetCard, OperationsOnTheSelectionAreRefusedUntilTheNextSelect) {
    const u16 NEW_FILE = 0xF00A;
    struct Case {
        const char* name;
        path mine;
        path theirs;
        std::function<void(IAppFS&)> operation;
    } cases[] = {
        {"read", fileIn(CONTAINER, MINE), fileIn(CONTAINER, THEIRS),
         [](IAppFS& fs) {
             bytes buffer(FILE_SIZE);
             fs.read(buffer, 0);
         }},
        {"list", CONTAINER, OTHER_DIRECTORY, [](IAppFS& fs) { fs.list(1); }},
        {"remove", fileIn(CONTAINER, MINE), fileIn(CONTAINER, THEIRS),
         [](IAppFS& fs) { fs.remove(); }},
        {"info", fileIn(CONTAINER, MINE), fileIn(CONTAINER, THEIRS),
         [](IAppFS& fs) { fs.info(); }},
        {"create", CONTAINER, OTHER_DIRECTORY,
         [&](IAppFS& fs) { fs.create(NEW_FILE, CFileInfo(1, FILE_SIZE, 0, 0)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        forgetful->fs()->select(c.mine);
        other->fs()->select(c.theirs);
        forgetful->forgetCard();
        const std::size_t sent = card->commandCount();
        EXPECT_EQ(raised([&] { c.operation(*forgetful->fs()); }), 0x6900);
        EXPECT_EQ(card->commandCount(), sent);
        EXPECT_TRUE(holds(*other, CONTAINER, 1, MINE));
        EXPECT_TRUE(holds(*other, CONTAINER, 1, THEIRS));
        EXPECT_FALSE(holds(*other, CONTAINER, 1, NEW_FILE));
        EXPECT_FALSE(holds(*other, OTHER_DIRECTORY, 1, NEW_FILE));
    }
}

// A select whose outcome the card did not tell: it answered "no precise diagnosis" or a
// failure of its execution although it carried the select out, or the transport broke. The
// card may stand in the directory asked for, or where it was: a create there would make its
// file where the caller did not look, and a remove or write would take the other party's
// file. Each is refused, nothing sent, until a select succeeds.
TEST_P(ForgetCard, AfterASelectWhoseOutcomeTheCardDidNotTellNothingActsOnTheCard) {
    const u16 NEW_FILE = 0xF00A;
    struct Fault {
        const char* name;
        std::function<void(SimulatedCard&)> arm;
    } faults[] = {
        {"carried out, answered 6F00",
         [](SimulatedCard& c) { c.loseAnswerAt(c.commandCount() + 1, 0x6F00); }},
        {"carried out, answered 6581",
         [](SimulatedCard& c) { c.loseAnswerAt(c.commandCount() + 1, 0x6581); }},
        {"transport broken", [](SimulatedCard& c) { c.throwAt(c.commandCount() + 1); }},
        // Whatever code the deliverable's transport raises, it is no word of the card's: 6B00
        // would be the card's refusal of the select's parameters.
        {"carried out, then the transport raised 6B00",
         [&](SimulatedCard&) { transport().raiseAfterNext(0x6B00); }},
        {"carried out, then the transport raised FFFF",
         [&](SimulatedCard&) { transport().raiseAfterNext(0xFFFF); }},
    };
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.name);
        forgetful->fs()->select(fileIn(CONTAINER, MINE));
        fault.arm(*card);
        EXPECT_ANY_THROW(forgetful->fs()->select(OTHER_DIRECTORY));
        const std::size_t sent = card->commandCount();
        EXPECT_EQ(raised([&] { forgetful->fs()->create(NEW_FILE, CFileInfo(1, FILE_SIZE, 0, 0)); }),
                  0x6900);
        EXPECT_EQ(raised([&] { forgetful->fs()->write(pattern(FILE_SIZE, 0xA5), 0); }), 0x6900);
        EXPECT_EQ(raised([&] { forgetful->fs()->remove(); }), 0x6900);
        EXPECT_EQ(card->commandCount(), sent);
        EXPECT_EQ(content(MINE), contentOf(MINE, FILE_SIZE));
        EXPECT_FALSE(holds(*other, CONTAINER, 1, NEW_FILE));
        EXPECT_FALSE(holds(*other, OTHER_DIRECTORY, 1, NEW_FILE));
    }
}
