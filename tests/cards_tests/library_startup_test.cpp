// The library's own token and applets over the simulated cards: each card must pass the
// start-up its family goes through, and must not pass for any other family.
#include <gtest/gtest.h>

#include "cards/applet_java.h"
#include "cards/applet_java_manager.h"
#include "cards/card_factory.h"
#include "support/hex.h"
#include "support/raised.h"

using namespace simcards;
using namespace testing_support;

namespace {

// The order in which the host tries the applets when it opens a token.
const libapdu::u16 PROBE_ORDER[] = {0x2205, 0x1002, 0x2001, 0x2204, 0x2101, 0x2202, 0x2206};

// The raw pointer lets a test reach the card's log and applets after its unique_ptr has been
// handed to `IToken::create`.
struct Opened {
    SimulatedCard* card;
    std::unique_ptr<libapdu::IToken> token;
};

// The card is moved into an ISender pointer, because that is the type `IToken::create` is given.
Opened open(const std::string& family) {
    std::unique_ptr<SimulatedCard> card = makeCard(family);
    SimulatedCard* plain = card.get();
    std::unique_ptr<libapdu::ISender> sender = std::move(card);
    return Opened{plain, libapdu::IToken::create(sender)};
}

struct FamilyCase {
    const char* family;
    libapdu::u16 appletId;
};

// The one applet id, out of PROBE_ORDER, that `switchToApplet` must accept on each family's card.
// Morvane and Karo are left out here.
const FamilyCase FAMILIES[] = {
    {"DataStore", 0x2205}, {"Velt16", 0x1002},  {"Velt32", 0x1002}, {"Velt42", 0x1002},
    {"Velt42b", 0x1002},   {"Java", 0x2001},    {"Minsa", 0x2204},  {"Vuvizoduv", 0x2101},
    {"Gost", 0x2202},      {"Gost2", 0x2206},
};

}  // namespace

// An id counts as found when `raised` reports NO_ERROR for `switchToApplet`. The ids are tried in
// probe order, so the found list can hold only the family's own id.
TEST(LibraryStartup, ProbingFindsExactlyTheCardsOwnApplet) {
    for (const FamilyCase& c : FAMILIES) {
        SCOPED_TRACE(c.family);
        Opened o = open(c.family);
        std::vector<libapdu::u16> found;
        for (libapdu::u16 id : PROBE_ORDER)
            if (raised([&] { o.token->switchToApplet(id); }) == NO_ERROR) found.push_back(id);
        EXPECT_EQ(found, std::vector<libapdu::u16>{c.appletId});
    }
}

// `checkIfExist` is asked about all ten ids in the order of `all`, so each expected list follows
// that order. The Java card reports both its applet and its card manager.
TEST(LibraryStartup, PresenceProbes) {
    struct Case {
        const char* family;
        std::vector<libapdu::u16> present;
    } cases[] = {
        {"Morvane", {0x2203}}, {"Karo", {0x1001}}, {"Java", {0x2001, 0x2002}},
        {"Gost", {0x2202}},    {"Velt32", {0x1002}},
    };
    const libapdu::u16 all[] = {0x1001, 0x1002, 0x2001, 0x2002, 0x2101,
                                0x2202, 0x2206, 0x2203, 0x2204, 0x2205};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        Opened o = open(c.family);
        std::vector<libapdu::u16> found;
        for (libapdu::u16 id : all)
            if (o.token->checkIfExist(id)) found.push_back(id);
        EXPECT_EQ(found, c.present);
    }
}

// Java is checked through its card manager id 2002, the other families through their own applet
// id.
TEST(LibraryStartup, StartUpChecksPassOnTheFamilyCards) {
    for (const FamilyCase& c : {FamilyCase{"Gost", 0x2202}, FamilyCase{"Gost2", 0x2206},
                                FamilyCase{"Morvane", 0x2203}, FamilyCase{"DataStore", 0x2205},
                                FamilyCase{"Java", 0x2002}}) {
        SCOPED_TRACE(c.family);
        Opened o = open(c.family);
        EXPECT_EQ(raised([&] { o.token->selectApplet(c.appletId); }), NO_ERROR);
    }
}

// An empty log after the switch means the token accepted the Velt card without sending a single
// command.
TEST(LibraryStartup, VeltCardsAreKnownByTheirAtrAlone) {
    Opened o = open("Velt42");
    EXPECT_EQ(raised([&] { o.token->switchToApplet(0x1002); }), NO_ERROR);
    EXPECT_TRUE(o.card->log().empty());
}

// The first SELECT is refused once, so the log must hold exactly two exchanges: the refused one
// and the library's retry, which must match the form the status asked for and get 9000.
TEST(LibraryStartup, JavaSelectRetriesAreAnswered) {
    struct Case {
        libapdu::u16 sw;
        const char* retry;
    } cases[] = {
        {0x6C10, "00 A4 04 00 07 A0 00 00 03 12 02 02 10"},
        {0x6A86, "00 A4 04 00 07 A0 00 00 03 12 02 02 00"},
    };
    for (const Case& c : cases) {
        Opened o = open("Java");
        o.card->applet<JavaApplet>()->refuseSelectWithoutLe(c.sw);
        EXPECT_EQ(raised([&] { o.token->switchToApplet(0x2001); }), NO_ERROR);
        ASSERT_EQ(o.card->log().size(), 2u);
        EXPECT_EQ(o.card->log()[1].command, hex(c.retry));
        EXPECT_EQ(o.card->log()[1].answer, hex("90 00"));
    }
}

// The library reads the version as two bytes: the version byte set on the manager, then 01.
TEST(LibraryStartup, CardManagerVersionAsTheHostReadsIt) {
    Opened o = open("Java");
    o.card->applet<JavaManagerApplet>()->setVersionByte(0x09);
    o.token->switchToApplet(0x2002);
    const libapdu::bytes version = o.token->info()->version(1);
    ASSERT_EQ(version.size(), 2u);
    EXPECT_EQ(version[0], 0x09);
    EXPECT_EQ(version[1], 0x01);
}

// The status injected at command 2 surfaces from `selectApplet` as that same error code. A
// transport failure at command 1 passes through the library as TransportFailure.
TEST(LibraryStartup, InjectedFailuresReachTheLibrary) {
    Opened o = open("Gost");
    o.card->failAt(2, 0x6A82);
    EXPECT_EQ(raised([&] { o.token->selectApplet(0x2202); }), 0x6A82);

    Opened removed = open("Gost2");
    removed.card->throwAt(1);
    EXPECT_THROW(removed.token->switchToApplet(0x2206), TransportFailure);
}
