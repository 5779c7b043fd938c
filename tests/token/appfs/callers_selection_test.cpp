// A token's file system acts on what its caller selected, whatever the token's other facets
// select for their own work in between: the PIN facet its directory, salt and attempt files
// (and, on a token that has not looked yet, the directory that tells its paths), the
// information facet its FIPS flag file, the label facet its name file. On the family's card a
// token selects a file or the container, lets another facet work, then writes, reads, removes
// or creates: the call lands on the caller's object and on nothing else, the PIN's own files
// included, and the PIN still logs in with its PIN.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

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
const u16 MINE = 0xF001;
const u16 NEIGHBOUR = 0xF002;
const u16 NEW_FILE = 0xF003;
const std::size_t FILE_SIZE = 24;
const u16 NOT_OFFERED = 0xFACE;

struct Family {
    FamilyCard card;
    // Where another facet's work used to leave the card, so that a create landed there.
    std::vector<path> elsewhere;
};

void PrintTo(const Family& f, std::ostream* os) { *os << f.card.card; }

const Family FAMILIES[] = {
    {{"Java", 0x2001, "1234"}, {{}}},
    {{"JavaFips", 0x2001, "1234"}, {{}}},
    {{"Minsa", 0x2204, "1234"}, {{}}},
    {{"Velt16", 0x1002, "1234"}, {{}, {0x3F00, 0x6666, 0x1000}}},
    {{"Velt42", 0x1002, "1234"}, {{}, {0x3F00, 0x6666, 0x1000}}},
    {{"Velt42Fips", 0x1002, "1234"}, {{}, {0x3F00, 0x6666, 0x5000}}},
    {{"Vuvizoduv", 0x2101, "1234"}, {{}, {0x3F00, 0x3000, 0x3002}}},
    {{"Gost2", 0x2206, "123456"}, {{}}},
    {{"Karo", 0x1001, "1234"}, {{}}},
    {{"DataStore", 0x2205, "1234"}, {{}}},
    {{"Gost", 0x2202, "123456"}, {{}}},
};

// Another facet's work, made between the caller's select and its file-system call.
struct OtherWork {
    const char* what;
    std::function<void(IToken&, const FamilyCard&)> run;
    // Whether the card's login ends with it: the caller's next change is the card's to refuse.
    bool endsLogin;
};

// A facet that lacks the operation answers 0xFACE: nothing was asked of the card.
void ifOffered(const std::function<void()>& call) {
    try {
        call();
    } catch (const IException& e) {
        if (e.code() != NOT_OFFERED) throw;
    }
}

const OtherWork WORK[] = {
    {"the user PIN selected and logged in", fs_testing::login, false},
    {"the user PIN's path asked", [](IToken& t, const FamilyCard&) { t.pin()->pathUser(); },
     false},
    {"the FIPS mode asked",
     [](IToken& t, const FamilyCard&) { ifOffered([&] { t.info()->isFips(); }); }, false},
    {"the serial number read",
     [](IToken& t, const FamilyCard&) { ifOffered([&] { t.info()->id(2); }); }, false},
    // Whatever the label facet answers (a card may hold no label) is its own affair.
    {"the label read",
     [](IToken& t, const FamilyCard&) {
         try {
             t.label()->read();
         } catch (const IException&) {
         }
     },
     false},
    {"the user PIN logged out", [](IToken& t, const FamilyCard&) { t.pin()->logout(); }, true},
};

// The container with two files, made by a token that logged in, and the caller: a token
// opened beside it that has read nothing of the card yet. Both are open before the login,
// since opening a token ends the login on some cards.
class CallersSelection : public ::testing::TestWithParam<Family> {
protected:
    void prepare() {
        card = simcards::makeCard(family().card);
        maker = fs_testing::openToken(*card, family());
        caller = fs_testing::openToken(*card, family());
        fs_testing::login(*maker, family());
        for (u16 fid : {MINE, NEIGHBOUR})
            storeFile(TokenToAdapter(maker.get()), CONTAINER, fid, contentOf(fid, FILE_SIZE),
                      false);
    }

    const FamilyCard& family() const { return GetParam().card; }

    // A new token on the card, as the provider opens one to look.
    std::unique_ptr<IToken> looker() { return fs_testing::openToken(*card, family()); }

    bytes content(u16 fid) {
        return readFile(TokenToAdapter(looker().get()), fileIn(CONTAINER, fid));
    }

    // The PIN logs in with its PIN and has every try left: no write of another facet's caller
    // reached the PIN's files.
    void expectThePinIntact() {
        std::unique_ptr<IToken> token = looker();
        EXPECT_EQ(raised([&] { fs_testing::login(*token, family()); }), NO_ERROR);
        const CPinInfo state = token->pin()->info();
        if (state.triesMax != 0xFF) {
            EXPECT_EQ(state.triesLeft, state.triesMax);
        }
    }

    // The caller's selection, then the other facet's work; logged in again where the work
    // ended the login and the caller's call needs it. (Another token's work is no test of the
    // caller's selection: the token forgets the card after it, as the bridge has it do.)
    void selectThenWork(const path& selected, const OtherWork& work, bool callNeedsLogin) {
        caller->fs()->select(selected);
        work.run(*caller, family());
        // A login of the caller's own, which selects the PIN's files once more.
        if (work.endsLogin && callNeedsLogin) fs_testing::login(*caller, family());
    }

    // Runs `body` for each kind of other work, each on a card set up afresh; a card error it
    // raises fails that case, named by its code.
    void eachWork(const std::function<void(const OtherWork&)>& body) {
        for (const OtherWork& work : WORK) {
            SCOPED_TRACE(work.what);
            try {
                prepare();
                body(work);
            } catch (const IException& e) {
                ADD_FAILURE() << "raised " << std::hex << e.code();
            }
        }
    }

    std::unique_ptr<SimulatedCard> card;
    std::unique_ptr<IToken> maker;
    std::unique_ptr<IToken> caller;
};

INSTANTIATE_TEST_SUITE_P(Families, CallersSelection, ::testing::ValuesIn(FAMILIES),
                         [](const auto& info) { return std::string(info.param.card.card); });

}  // namespace

TEST_P(CallersSelection, AWriteLandsInTheCallersFile) {
    eachWork([&](const OtherWork& work) {
        selectThenWork(fileIn(CONTAINER, MINE), work, true);
        const bytes update = pattern(FILE_SIZE, 0x5A);
        caller->fs()->write(update, 0);
        EXPECT_EQ(content(MINE), update);
        EXPECT_EQ(content(NEIGHBOUR), contentOf(NEIGHBOUR, FILE_SIZE));
        expectThePinIntact();
    });
}

TEST_P(CallersSelection, AReadAndTheFilesDescriptionAreTheCallersFiles) {
    eachWork([&](const OtherWork& work) {
        selectThenWork(fileIn(CONTAINER, MINE), work, false);
        EXPECT_EQ(caller->fs()->info().size, FILE_SIZE);
        bytes got(FILE_SIZE, 0);
        caller->fs()->read(got, 0);
        EXPECT_EQ(got, contentOf(MINE, FILE_SIZE));
    });
}

TEST_P(CallersSelection, ARemoveTakesTheCallersFileAlone) {
    eachWork([&](const OtherWork& work) {
        selectThenWork(fileIn(CONTAINER, MINE), work, true);
        caller->fs()->remove();
        std::unique_ptr<IToken> token = looker();
        EXPECT_FALSE(holds(*token, CONTAINER, 1, MINE));
        EXPECT_TRUE(holds(*token, CONTAINER, 1, NEIGHBOUR));
        EXPECT_EQ(content(NEIGHBOUR), contentOf(NEIGHBOUR, FILE_SIZE));
        expectThePinIntact();
    });
}

TEST_P(CallersSelection, ACreateAndAListingAreInTheCallersDirectory) {
    eachWork([&](const OtherWork& work) {
        const CFileInfo file = FileMakeFileInfo(TokenToAdapter(maker.get()), FILE_SIZE, false);
        selectThenWork(CONTAINER, work, true);
        caller->fs()->create(NEW_FILE, file);
        std::unique_ptr<IToken> token = looker();
        EXPECT_TRUE(holds(*token, CONTAINER, 1, NEW_FILE));
        for (const path& other : GetParam().elsewhere) {
            try {
                EXPECT_FALSE(holds(*token, other, 1, NEW_FILE)) << "made elsewhere too";
            } catch (const IException&) {
                // Nothing can be listed there, so nothing was made there either.
            }
        }

        selectThenWork(CONTAINER, work, false);
        std::vector<u16> files = caller->fs()->list(1);
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, (std::vector<u16>{MINE, NEIGHBOUR, NEW_FILE}));
    });
}
