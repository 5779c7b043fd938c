// The Gost facets on the simulated Gost card: containers stored, found again by a new
// facet, failures injected at every command of the catalogue build, of a file's creation
// and of a private file's removal, and the PIN's tries.
#include <gtest/gtest.h>

#include <memory>

#include "cards/applet_gost.h"
#include "cards/card_factory.h"
#include "applet_gost.h"
#include "libapdu.helper.h"
#include "support/container_files.h"
#include "support/hex.h"
#include "support/pin_tries.h"
#include "support/raised.h"

using namespace libapdu;
using simcards::GostApplet;
using simcards::SimulatedCard;
using simcards::startingWith;
using namespace testing_support;

namespace {

const bytes USER_PIN = hex("31 32 33 34 35 36");
const path CONTAINER = {0xE00E, 0x0B00, 0xC001};

using GostOpening = Opening<CAppletGost>;

struct GostCard {
    std::unique_ptr<SimulatedCard> card = simcards::makeCard("Gost");
    GostApplet& applet() { return *card->applet<GostApplet>(); }
};

}  // namespace

TEST(GostCard, ContainersComeBackOnTheNextOpening) {
    GostCard g;
    const bytes small = pattern(64, 1), large = pattern(2048, 2), secret = pattern(80, 3);
    {
        GostOpening o(*g.card);
        o.login(USER_PIN);
        o.storeFile(CONTAINER, 0xF003, large, false);
        o.storeFile(CONTAINER, 0xF001, small, false);
        o.storeFile(CONTAINER, 0xF002, secret, true);
        // A private file is two objects.
        EXPECT_EQ(g.applet().store().objects().size(), 4u);
        o.pin().logout();
    }
    GostOpening o(*g.card);
    o.fs().select(CONTAINER);
    EXPECT_EQ(o.fs().list(1), (std::vector<u16>{0xF003, 0xF001, 0xF002}));
    o.fs().select({0xE00E, 0x0B00});
    EXPECT_EQ(o.fs().list(2), std::vector<u16>{0xC001});
    EXPECT_EQ(o.readFile(CONTAINER, 0xF003), large);
    EXPECT_EQ(o.readFile(CONTAINER, 0xF001), small);
    // The private file's content needs the user PIN.
    o.fs().select(fileIn(CONTAINER, 0xF002));
    EXPECT_EQ(o.fs().info().readAccess, 2);
    bytes buffer(80);
    EXPECT_EQ(raised([&] { o.fs().read(buffer, 0); }), 0x6900);
    o.login(USER_PIN);
    EXPECT_EQ(o.readFile(CONTAINER, 0xF002), secret);
}

TEST(GostCard, AWriteLongerThanTheFileChangesNothing) {
    GostCard g;
    GostOpening o(*g.card);
    o.login(USER_PIN);
    o.storeFile(CONTAINER, 0xF007, pattern(8, 5), false);
    o.fs().select(fileIn(CONTAINER, 0xF007));
    EXPECT_EQ(raised([&] { o.fs().write(pattern(9, 6), 0); }), 0x6A84);
    EXPECT_EQ(o.readFile(CONTAINER, 0xF007), pattern(8, 5));
    // A shorter write keeps the bytes after it.
    o.fs().write(hex("AA BB"), 0);
    bytes expected = pattern(8, 5);
    expected[0] = 0xAA;
    expected[1] = 0xBB;
    EXPECT_EQ(o.readFile(CONTAINER, 0xF007), expected);
}

TEST(GostCard, RemovingFilesAndTheirFolders) {
    GostCard g;
    {
        GostOpening o(*g.card);
        o.login(USER_PIN);
        o.storeFile(CONTAINER, 0xF001, pattern(10, 1), true);
        o.storeFile(CONTAINER, 0xF002, pattern(10, 2), false);
        o.fs().select(CONTAINER);
        // A folder with files stays.
        EXPECT_EQ(raised([&] { o.fs().remove(); }), 0x6900);
        FileDeletePath(o.adapter(), CONTAINER);
        EXPECT_TRUE(g.applet().store().objects().empty());
        EXPECT_EQ(raised([&] { o.fs().select(CONTAINER); }), 0x6A82);
    }
    GostOpening o(*g.card);
    EXPECT_EQ(raised([&] { o.fs().select({0xE00E, 0x0B00}); }), 0x6A82);
}

TEST(GostCard, ARemovalStoppedHalfWayIsFinishedByRemovingAgain) {
    // Removing a private file sends REMOVE OBJECT for its data object (1), then for its file
    // object (2). Either may fail with no effect, and the removal is then finished by the same
    // facet, or by one that rebuilt its catalogue. Either may also be carried out with its
    // answer lost: the facet asks the card, and an object that went is as good as removed, so
    // the removal goes on after the data object, and the file object's name is free.
    const path file = fileIn(CONTAINER, 0xF001);
    for (std::size_t failing : {1u, 2u}) {
        for (bool lost : {false, true}) {
            for (bool reopen : {false, true}) {
                SCOPED_TRACE(std::to_string(failing) + (lost ? " lost" : " failed") +
                             (reopen ? ", reopened" : ""));
                GostCard g;
                auto first = std::make_unique<GostOpening>(*g.card);
                first->login(USER_PIN);
                first->storeFile(CONTAINER, 0xF001, pattern(10, 1), true);
                first->fs().select(file);
                const std::size_t at = g.card->commandCount() + failing;
                if (lost)
                    g.card->loseAnswerAt(at, 0x6D05);
                else
                    g.card->failAt(at, 0x6D05);
                // Only the file object's own failure reaches the caller once the data object
                // went.
                const int expected = lost && failing == 1 ? NO_ERROR : 0x6F00;
                EXPECT_EQ(raised([&] { first->fs().remove(); }), expected);

                std::unique_ptr<GostOpening> second;
                GostOpening* o = first.get();
                if (reopen) {
                    second = std::make_unique<GostOpening>(*g.card);
                    second->login(USER_PIN);
                    o = second.get();
                }
                if (lost) {
                    EXPECT_EQ(raised([&] { o->fs().select(file); }), 0x6A82);
                } else {
                    o->fs().select(file);
                    EXPECT_EQ(raised([&] { o->fs().remove(); }), NO_ERROR);
                }
                EXPECT_TRUE(g.applet().store().objects().empty());
                EXPECT_EQ(raised([&] { o->fs().select(file); }), 0x6A82);
                // The name is free again.
                o->storeFile(CONTAINER, 0xF001, pattern(10, 2), true);
                EXPECT_EQ(o->readFile(CONTAINER, 0xF001), pattern(10, 2));
                GostOpening last(*g.card);
                last.fs().select(CONTAINER);
                EXPECT_EQ(last.fs().list(1), std::vector<u16>{0xF001});
            }
        }
    }
}

TEST(GostCard, ALostRemovalOfAPublicFileFreesItsName) {
    // The card carries REMOVE OBJECT out and its answer is lost: the same facet lists the
    // file no more, reads nothing from a file that is gone, and makes the file anew.
    GostCard g;
    GostOpening o(*g.card);
    o.login(USER_PIN);
    const path file = fileIn(CONTAINER, 0xF003);
    o.storeFile(CONTAINER, 0xF003, pattern(20, 1), false);
    o.fs().select(file);
    g.card->loseAnswerOfFirst(startingWith(hex("80 12 30 00")), 0x6581);
    EXPECT_EQ(raised([&] { o.fs().remove(); }), 0x6400);
    EXPECT_TRUE(g.applet().store().objects().empty());
    EXPECT_EQ(raised([&] { o.fs().select(file); }), 0x6A82);
    o.fs().select(CONTAINER);
    EXPECT_TRUE(o.fs().list(1).empty());
    o.storeFile(CONTAINER, 0xF003, pattern(20, 2), false);
    EXPECT_EQ(o.readFile(CONTAINER, 0xF003), pattern(20, 2));
}

TEST(GostCard, AFailureAtAnyCommandOfTheBuildHidesNoContainer) {
    // A card with three files, one private: the build sends LIST OBJECTS and one LIST
    // ATTRIBUTES for each of the four objects.
    GostCard g;
    {
        GostOpening o(*g.card);
        o.login(USER_PIN);
        o.storeFile(CONTAINER, 0xF001, pattern(10, 1), true);
        o.storeFile(CONTAINER, 0xF002, pattern(10, 2), false);
        o.storeFile(CONTAINER, 0xF003, pattern(10, 3), false);
    }
    const std::size_t buildCommands = 1 + 4;
    for (std::size_t failing = 1; failing <= buildCommands; ++failing) {
        for (bool transport : {false, true}) {
            SCOPED_TRACE(std::to_string(failing) + (transport ? " transport" : " status"));
            GostOpening o(*g.card);
            const std::size_t at = g.card->commandCount() + failing;
            if (transport)
                g.card->throwAt(at);
            else
                g.card->failAt(at, 0x6D05);
            if (transport)
                EXPECT_THROW(o.fs().select(CONTAINER), simcards::TransportFailure);
            else
                EXPECT_EQ(raised([&] { o.fs().select(CONTAINER); }), 0x6F00);
            // The next select reads the card again and finds everything.
            o.fs().select(CONTAINER);
            EXPECT_EQ(o.fs().list(1), (std::vector<u16>{0xF001, 0xF002, 0xF003}));
        }
    }
}

TEST(GostCard, AFailureAtAnyCommandOfACreateLeavesNeitherObjectsNorEntries) {
    // Creating a private file: the status record for the free memory, NEW, NEW, the link,
    // the private mark, the path, the content and the size.
    const std::size_t createCommands = 8;
    for (std::size_t failing = 1; failing <= createCommands; ++failing) {
        for (bool transport : {false, true}) {
            SCOPED_TRACE(std::to_string(failing) + (transport ? " transport" : " status"));
            GostCard g;
            GostOpening o(*g.card);
            o.login(USER_PIN);
            o.storeFile(CONTAINER, 0xF002, pattern(10, 2), false);
            const std::size_t objects = g.applet().store().objects().size();
            const std::size_t at = g.card->commandCount() + failing;
            if (transport)
                g.card->throwAt(at);
            else
                g.card->failAt(at, 0x6D06);
            o.fs().select(CONTAINER);
            const int outcome = [&] {
                try {
                    o.fs().create(0xF001, CFileInfo(1, 64, 2, 2));
                } catch (const IException& e) {
                    return static_cast<int>(e.code());
                } catch (const simcards::TransportFailure&) {
                    return 0;
                }
                return NO_ERROR;
            }();
            EXPECT_EQ(outcome, transport ? 0 : 0x6400);
            EXPECT_EQ(g.applet().store().objects().size(), objects);
            o.fs().select(CONTAINER);
            EXPECT_EQ(o.fs().list(1), std::vector<u16>{0xF002});
            // Made again, it is there once, on this opening and the next.
            o.fs().create(0xF001, CFileInfo(1, 64, 2, 2));
            o.fs().select(CONTAINER);
            EXPECT_EQ(o.fs().list(1), (std::vector<u16>{0xF002, 0xF001}));
            GostOpening again(*g.card);
            again.fs().select(CONTAINER);
            EXPECT_EQ(again.fs().list(1), (std::vector<u16>{0xF002, 0xF001}));
        }
    }
}

TEST(GostCard, ACardShortOfMemoryMakesNoObject) {
    // The status record tells the free memory; a file needs its size and a reserve of 8 KiB.
    GostCard g;
    GostOpening o(*g.card);
    o.login(USER_PIN);
    g.applet().store().setCapacity(0x3000);
    o.fs().select({0xE00E});
    EXPECT_EQ(raised([&] { o.fs().create(0x0001, CFileInfo(1, 0x1001, 0, 2)); }), 0x6400);
    EXPECT_TRUE(g.applet().store().objects().empty());
    o.fs().create(0x0001, CFileInfo(1, 0x1000, 0, 2));
    EXPECT_EQ(g.applet().store().objects().size(), 1u);
}

TEST(GostCard, ChangingTheStoreNeedsTheUserPin) {
    GostCard g;
    GostOpening o(*g.card);
    o.fs().select({0xE00E});
    EXPECT_EQ(raised([&] { o.fs().create(0x0B00, CFileInfo(1, 8, 0, 2)); }), 0x6900);
    EXPECT_TRUE(g.applet().store().objects().empty());
}

TEST(GostCard, PinTriesUntilBlocked) {
    GostCard g;
    GostOpening o(*g.card);
    testing_support::expectTriesUntilBlocked(o.pin(), USER_PIN, hex("30 30 30 30 30 30"));
    // The administrator's PIN keeps its own count.
    o.pin().select(o.pin().pathAdmin());
    EXPECT_EQ(o.pin().info().triesLeft, 3);
}

TEST(GostCard, ChangeThenLoginWithTheNewPin) {
    GostCard g;
    const bytes newPin = hex("37 37 37 37 37 37 37");
    GostOpening o(*g.card);
    o.login(USER_PIN);
    o.pin().select(o.pin().pathUser());
    o.pin().change(newPin);
    o.pin().logout();
    // Nobody is logged in now: the card says so, and that is no failure.
    EXPECT_EQ(raised([&] { o.pin().logout(); }), NO_ERROR);
    EXPECT_EQ(raised([&] { o.login(USER_PIN); }), 0x6300);
    EXPECT_EQ(raised([&] { o.login(newPin); }), NO_ERROR);
    EXPECT_EQ(g.applet().userPin().value(), newPin);
}

TEST(GostCard, LabelRoundTrip) {
    GostCard g;
    GostOpening o(*g.card);
    IAppLabel& label = *o.applet.label();
    label.write(hex("4D 79 20 74 6F 6B 65 6E"));
    EXPECT_EQ(label.read(), hex("4D 79 20 74 6F 6B 65 6E"));
    label.write({});
    EXPECT_EQ(label.read(), bytes{});
    EXPECT_EQ(raised([&] { label.write(bytes(33, 0x41)); }), 0x6B00);
}
