// The checks of what no number of faults may leave, on views and cards made by hand: content
// that no store of a file's own left, a success that a new token does not read, and two
// objects on the card for one name. The provider sequences trust them to fail a sequence.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cards/applet_datastore.h"
#include "cards/applet_gost.h"
#include "cards/card_factory.h"
#include "provider_must_nevers.h"

namespace {

using bridge_testing::CardView;
using bridge_testing::FileName;
using bridge_testing::MustNevers;
using bridge_testing::objectsSharingAName;
using libapdu::bytes;

const libapdu::u16 CONTAINER = 0xCC00;
const FileName KEY = {CONTAINER, 0xF001};
const FileName NAME = {CONTAINER, 0xF006};

CardView cardWith(const std::vector<std::pair<FileName, bytes>>& files) {
    CardView view;
    view.root = true;
    for (const auto& f : files) view.containers[f.first.first][f.first.second] = f.second;
    return view;
}

// F001 holds 64 bytes of 0x11, F006 96 bytes of 0x66; a store of 20 bytes of 0xAB into F001
// was called.
MustNevers heldAndStored() {
    MustNevers checks;
    checks.held(cardWith({{KEY, bytes(64, 0x11)}, {NAME, bytes(96, 0x66)}}));
    checks.stored(KEY, bytes(20, 0xAB));
    return checks;
}

// `base` with the first `count` bytes of 0xAB over it.
bytes over(bytes base, std::size_t count) {
    std::fill(base.begin(), base.begin() + static_cast<std::ptrdiff_t>(count), 0xAB);
    return base;
}

struct ContentCase {
    const char* name;
    bytes content;
    bool own;
};

TEST(ProviderMustNevers, AFileHoldsWhatItHeldOrAnyStartOfItsOwnStoresOverItOrZeros) {
    const ContentCase cases[] = {
        {"as it was", bytes(64, 0x11), true},
        {"the whole store over it", over(bytes(64, 0x11), 20), true},
        {"a start of the store over it", over(bytes(64, 0x11), 7), true},
        {"made anew and written", over(bytes(64, 0), 20), true},
        {"made anew and unwritten", bytes(64, 0), true},
        {"another file's content", bytes(96, 0x66), false},
        {"the store's bytes in the middle", [] {
             bytes b(64, 0x11);
             b[30] = 0xAB;
             return b;
         }(),
         false},
    };
    const MustNevers checks = heldAndStored();
    for (const ContentCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string wrong = checks.foreignContent(cardWith({{KEY, c.content}}));
        EXPECT_EQ(wrong.empty(), c.own) << wrong;
    }
    // Whose content it is, where another file held it.
    const std::string wrong = checks.foreignContent(cardWith({{KEY, bytes(96, 0x66)}}));
    EXPECT_NE(wrong.find("file f006 held"), std::string::npos) << wrong;
}

TEST(ProviderMustNevers, ANewTokenMustReadWhatEverySuccessSinceItsLastReadingDid) {
    MustNevers checks = heldAndStored();
    checks.succeeded(KEY, bytes(20, 0xAB));
    checks.succeeded(NAME, std::nullopt);
    const bytes stored = over(bytes(64, 0x11), 20);
    EXPECT_NE(checks.checkFresh(cardWith({{KEY, bytes(64, 0x11)}})), "");
    EXPECT_NE(checks.checkFresh(cardWith({{KEY, stored}, {NAME, bytes(96, 0x66)}})), "");
    EXPECT_EQ(checks.checkFresh(cardWith({{KEY, stored}})), "");
    // Settled by that reading: what a later call did to the file is no longer the success's.
    EXPECT_EQ(checks.checkFresh(cardWith({{KEY, bytes(64, 0x11)}})), "");
}

TEST(ProviderMustNevers, AFaultedCallOrAContainerGoingUnsettlesWhatTheSuccessesBeforeSaid) {
    MustNevers checks = heldAndStored();
    checks.succeeded(KEY, bytes(20, 0xAB));
    checks.unsettled(KEY);
    EXPECT_EQ(checks.checkFresh(cardWith({})), "");
    checks.succeeded(KEY, bytes(20, 0xAB));
    checks.containerGone(CONTAINER);
    EXPECT_EQ(checks.checkFresh(cardWith({})), "");
}

TEST(ProviderMustNevers, TwoDataStoreObjectsPlacedAtOnePathShareAName) {
    std::unique_ptr<simcards::SimulatedCard> card = simcards::makeCard("DataStore");
    auto* store = card->applet<simcards::DataStoreApplet>();
    // The root (handle 1), a folder below it (2), and in it a file.
    store->putObject(1, 0x3F3F, 0, bytes());
    store->putObject(2, 0x01EE, 0, bytes());
    store->putObject(3, 0x02F1, 1, bytes(64, 0));
    EXPECT_EQ(objectsSharingAName(*card), "");
    // An object of the same label whose parent is no object is placed nowhere.
    store->putObject(4, 0x09F1, 1, bytes(64, 0));
    store->putObject(5, 0x09F1, 1, bytes(64, 0));
    EXPECT_EQ(objectsSharingAName(*card), "");
    store->putObject(6, 0x02F1, 1, bytes(64, 0));
    EXPECT_NE(objectsSharingAName(*card).find("handles 3 6"), std::string::npos);
}

TEST(ProviderMustNevers, TwoGostObjectsThatCarryOnePathShareAName) {
    std::unique_ptr<simcards::SimulatedCard> card = simcards::makeCard("Gost");
    simcards::GostObjectStore& store = card->applet<simcards::GostApplet>()->store();
    const libapdu::u32 path = 0x8000F11E;
    const bytes file = {0x00, 0x3F, 0x0E, 0xE0, 0x00, 0x0B, 0x00, 0xCC, 0x01, 0xF0};
    const libapdu::u16 first = store.create(0x04);
    store.set(first, path, file);
    // A data object carries no path.
    store.create(0x04);
    EXPECT_EQ(objectsSharingAName(*card), "");
    const libapdu::u16 second = store.create(0x04);
    store.set(second, path, file);
    EXPECT_NE(objectsSharingAName(*card), "");
}

}  // namespace
