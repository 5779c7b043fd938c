// A create whose CREATE the card carried out and whose next command (the volatile marker)
// then fails, on the cards of the families that send one: the create takes the object back
// and raises that failure, so that a caller who counts the object as never made finds none on
// the card. A create whose own CREATE answer was lost raises and leaves the card as it is.
#include <gtest/gtest.h>

#include "apperror/error_java.h"
#include "apperror/error_minsa.h"
#include "apperror/error_velt.h"
#include "cards/card_factory.h"
#include "family_tokens.h"
#include "support/container_files.h"
#include "support/hex.h"
#include "support/raised.h"

using namespace libapdu;
using namespace testing_support;
using fs_testing::FamilyCard;
using fs_testing::holds;
using simcards::SimulatedCard;

namespace {

const path CONTAINER = {0xE00E, 0x0B00, 0x0C01};
const path APPLICATION = {};
const u16 KEPT = 0xF001;
const u16 MADE = 0xF003;
// Status words that mean nothing in particular to any family: one for the command after the
// CREATE, another for the delete that would take the object back.
const u16 REFUSAL = 0x6581;
const u16 TAKE_BACK_REFUSAL = 0x6982;

template <class Facet>
int codeOf(u16 sw) {
    Facet facet;
    return raised([&] { facet.raiseSW(sw); });
}

struct Family {
    FamilyCard card;
    // The command that follows the CREATE, and the first bytes that pick it out.
    const char* later;
    const char* laterStart;
    // Whether the card's refusal of it fails the create: the Velt marker is best effort.
    bool refusalFails;
    const char* createStart;
    const char* deleteStart;
    // The family's code for a status word.
    int (*code)(u16 sw);
};

void PrintTo(const Family& f, std::ostream* os) { *os << f.card.card << ", " << f.later; }

const char* const VELT_MARKER_SELECT = "00 A4 08 00 04 66 66 00 01 00";
const char* const VELT_MARKER_WRITE = "00 D6 00 00 10";

const Family FAMILIES[] = {
    {{"Java", 0x2001, "1234"}, "marker", "80 1B 00 00 12", true, "80 16 01 00", "00 E4 00 00",
     codeOf<CErrorJava>},
    {{"Minsa", 0x2204, "1234"}, "marker", "80 1D 00 00 12", true, "80 09 01 00", "80 01 00 00",
     codeOf<CErrorMinsa>},
    {{"Velt16", 0x1002, "1234"}, "marker file select", VELT_MARKER_SELECT, false, "00 E0 00 00",
     "00 E4 00 00", codeOf<CErrorVelt>},
    {{"Velt16", 0x1002, "1234"}, "marker write", VELT_MARKER_WRITE, false, "00 E0 00 00",
     "00 E4 00 00", codeOf<CErrorVelt>},
    {{"Velt42", 0x1002, "1234"}, "marker file select", VELT_MARKER_SELECT, false, "00 E0 00 00",
     "00 E4 00 00", codeOf<CErrorVelt>},
    {{"Velt42", 0x1002, "1234"}, "marker write", VELT_MARKER_WRITE, false, "00 E0 00 00",
     "00 E4 00 00", codeOf<CErrorVelt>},
};

struct Made {
    const char* name;
    u8 kind;
    CFileInfo info;
};

const Made OBJECTS[] = {
    {"file", 1, CFileInfo(1, 64, 0, 0)},
    {"directory", 2, CFileInfo(2, 0, 0, 0)},
};

// Where the token's cursor stands when it creates: the card creates in that directory, or in
// the one that holds that file.
struct Cursor {
    const char* name;
    path at;
};

const Cursor CURSORS[] = {
    {"cursor on the directory", CONTAINER},
    {"cursor on a file in it", fileIn(CONTAINER, KEPT)},
};

// A card with a container holding one file, and an object named as the new one in the
// application directory, which no take-back may touch; the cursor where the case puts it.
class CreateTakeBack : public ::testing::TestWithParam<Family> {
protected:
    const Family& family() const { return GetParam(); }

    void prepare(const path& cursor) {
        card = simcards::makeCard(family().card.card);
        token = fs_testing::openToken(*card, family().card);
        fs_testing::login(*token, family().card);
        storeFile(TokenToAdapter(token.get()), CONTAINER, KEPT, contentOf(KEPT, 16), false);
        token->fs()->select(APPLICATION);
        token->fs()->create(MADE, CFileInfo(1, 8, 0, 0));
        token->fs()->select(cursor);
    }

    void create(const Made& object) { token->fs()->create(MADE, object.info); }

    SimulatedCard::CommandTest later() const {
        return simcards::startingWith(hex(family().laterStart));
    }

    // What was on the card before the create is there still, for this token and a new one.
    void expectOthersKept() {
        const std::unique_ptr<IToken> anew = fs_testing::openToken(*card, family().card);
        for (IToken* t : {token.get(), anew.get()}) {
            EXPECT_TRUE(holds(*t, CONTAINER, 1, KEPT));
            EXPECT_TRUE(holds(*t, APPLICATION, 1, MADE));
        }
    }

    // Whether the container holds the new object, for this token and for a new one alike.
    bool made(const Made& object) {
        const bool here = holds(*token, CONTAINER, object.kind, MADE);
        const bool anew = holds(*fs_testing::openToken(*card, family().card), CONTAINER,
                                object.kind, MADE);
        EXPECT_EQ(here, anew);
        return here && anew;
    }

    std::unique_ptr<SimulatedCard> card;
    std::unique_ptr<IToken> token;
};

INSTANTIATE_TEST_SUITE_P(Families, CreateTakeBack, ::testing::ValuesIn(FAMILIES),
                         [](const auto& info) {
                             std::string name = std::string(info.param.card.card) + "_" +
                                                info.param.later;
                             for (char& c : name)
                                 if (c == ' ') c = '_';
                             return name;
                         });

}  // namespace

TEST_P(CreateTakeBack, ABrokenTransportAfterTheCreateLeavesNoObject) {
    for (const Made& object : OBJECTS) {
        for (const Cursor& cursor : CURSORS) {
            SCOPED_TRACE(std::string(object.name) + ", " + cursor.name);
            prepare(cursor.at);
            card->breakAtFirst(later());
            EXPECT_THROW(create(object), simcards::TransportFailure);
            EXPECT_FALSE(made(object));
            expectOthersKept();

            // The token goes on: the same create now goes through (logged in again, as the
            // new tokens above ended the login).
            fs_testing::login(*token, family().card);
            token->fs()->select(CONTAINER);
            create(object);
            EXPECT_TRUE(made(object));
        }
    }
}

TEST_P(CreateTakeBack, ARefusalAfterTheCreate) {
    for (const Made& object : OBJECTS) {
        SCOPED_TRACE(object.name);
        prepare(CONTAINER);
        card->failFirst(later(), REFUSAL);
        if (family().refusalFails) {
            EXPECT_EQ(raised([&] { create(object); }), family().code(REFUSAL));
            EXPECT_FALSE(made(object));
        } else {
            EXPECT_EQ(raised([&] { create(object); }), NO_ERROR);
            EXPECT_TRUE(made(object));
        }
        expectOthersKept();
    }
}

TEST_P(CreateTakeBack, ATakeBackThatFailsLeavesTheObjectAndRaisesTheFirstFailure) {
    for (const Made& object : OBJECTS) {
        SCOPED_TRACE(object.name);
        prepare(CONTAINER);
        card->failFirst(simcards::startingWith(hex(family().deleteStart)), TAKE_BACK_REFUSAL);
        if (family().refusalFails) {
            card->failFirst(later(), REFUSAL);
            EXPECT_EQ(raised([&] { create(object); }), family().code(REFUSAL));
        } else {
            card->breakAtFirst(later());
            EXPECT_THROW(create(object), simcards::TransportFailure);
        }
        EXPECT_TRUE(made(object));
        expectOthersKept();
    }
}

TEST_P(CreateTakeBack, ALostCreateAnswerLeavesTheCardAsItIs) {
    for (const Made& object : OBJECTS) {
        SCOPED_TRACE(object.name);
        prepare(CONTAINER);
        card->loseAnswerOfFirst(simcards::startingWith(hex(family().createStart)), REFUSAL);
        EXPECT_EQ(raised([&] { create(object); }), family().code(REFUSAL));
        // Nothing follows the CREATE whose answer was lost.
        EXPECT_TRUE(simcards::startingWith(hex(family().createStart))(card->log().back().command));
        EXPECT_TRUE(made(object));
        expectOthersKept();
    }
}
