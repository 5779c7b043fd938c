// A file's name on the Gost card belongs to one file object, whatever a failed store left
// behind: a file object that the store could not take back keeps its name taken, so that no
// later store makes a second object for the name, and a store that reports success is what a
// new opening reads. Stores run the provider's sequence of facet calls on the simulated card.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "applet_gost.h"
#include "cards/applet_gost.h"
#include "cards/card_factory.h"
#include "container_steps.h"
#include "support/container_files.h"
#include "support/hex.h"
#include "support/raised.h"

using namespace libapdu;
using namespace gost_testing;
using namespace testing_support;
using simcards::SimulatedCard;
using simcards::startingWith;

namespace {

const bytes USER_PIN = hex("31 32 33 34 35 36");
const u16 CONTAINER = 0xCC00;
const ContainerFile PRIVATE_FILE = {0xF005, 80, true};
const ContainerFile PUBLIC_FILE = {0xF006, 96, false};
const u32 TAG_PATH = 0x8000F11E;
const u32 TAG_SIZE = 0x161;
const u32 TAG_LINK = 0x8000BADA;
const u32 TAG_CONTENT = 0x11;
// On a new card the store's file object is the first object made, its data object the next.
const u16 FILE_OBJECT = 0x0410;
const u16 DATA_OBJECT = 0x0411;
const libapdu::u16 REFUSAL = 0x6581;

using GostOpening = Opening<CAppletGost>;

struct GostCard {
    std::unique_ptr<SimulatedCard> card = simcards::makeCard("Gost");
    simcards::GostApplet& applet() { return *card->applet<simcards::GostApplet>(); }

    // How many objects on the card carry the path of that file.
    std::size_t objectsNaming(u16 fid) {
        // From 3F00 down, each identifier low byte first.
        bytes value = {0x00, 0x3F};
        for (u16 element : joined(containerPath(CONTAINER), {fid}))
            value << static_cast<u8>(element & 0xFF) << static_cast<u8>(element >> 8);
        std::size_t n = 0;
        for (const simcards::GostObject& object : applet().store().objects()) {
            const bytes* p = object.attribute(TAG_PATH);
            if (p && *p == value) ++n;
        }
        return n;
    }
};

// SET ATTRIBUTE of that tag on that object.
SimulatedCard::CommandTest setting(u16 fid, u32 tag) {
    return [fid, tag](const bytes& c) {
        if (c.size() < 5 || c[0] != 0x80 || c[1] != 0x13 || c[2] != 0x30) return false;
        // The object and the tag (low byte first) follow a one- or three-byte length.
        const std::size_t at = c[4] == 0x00 ? 7 : 5;
        if (c.size() < at + 6) return false;
        const u32 tagThere = u32{c[at + 2]} | (u32{c[at + 3]} << 8) | (u32{c[at + 4]} << 16) |
                             (u32{c[at + 5]} << 24);
        return c[at] == (fid >> 8) && c[at + 1] == (fid & 0xFF) && tagThere == tag;
    };
}

// REMOVE OBJECT of that object.
SimulatedCard::CommandTest removing(u16 fid) {
    return startingWith(
        {0x80, 0x12, 0x30, 0x00, 0x02, static_cast<u8>(fid >> 8), static_cast<u8>(fid & 0xFF)});
}

// The command that carries the first bytes of `data`.
SimulatedCard::CommandTest carrying(const bytes& data) {
    const bytes start(data.begin(), data.begin() + 16);
    return [start](const bytes& c) {
        return std::search(c.begin(), c.end(), start.begin(), start.end()) != c.end();
    };
}

// `data` as a file of `size` bytes holds it.
bytes filledTo(bytes data, std::size_t size) {
    data.resize(size, 0x00);
    return data;
}

// Any failure: a card error or a broken transport.
template <typename Call>
bool fails(Call&& call) {
    try {
        call();
    } catch (const IException&) {
        return true;
    } catch (const simcards::TransportFailure&) {
        return true;
    }
    return false;
}

struct FaultKind {
    const char* name;
    std::function<void(SimulatedCard&, SimulatedCard::CommandTest)> arm;
};

const FaultKind REFUSED = {"refused", [](SimulatedCard& card, SimulatedCard::CommandTest is) {
                               card.failFirst(is, REFUSAL);
                           }};
const FaultKind LOST = {"carried out, answer lost",
                        [](SimulatedCard& card, SimulatedCard::CommandTest is) {
                            card.loseAnswerOfFirst(is, REFUSAL);
                        }};
const FaultKind BROKEN = {
    "transport broken",
    [](SimulatedCard& card, SimulatedCard::CommandTest is) { card.breakAtFirst(is); }};

// The command of the store that fails first.
struct StoreStep {
    const char* name;
    bool privateOnly;
    std::function<SimulatedCard::CommandTest(const ContainerFile&, const bytes& data)> command;
};

u16 contentHolder(const ContainerFile& file) {
    return file.readProtected ? DATA_OBJECT : FILE_OBJECT;
}

const StoreStep STORE_STEPS[] = {
    {"the data link", true,
     [](const ContainerFile&, const bytes&) { return setting(FILE_OBJECT, TAG_LINK); }},
    {"the path", false,
     [](const ContainerFile&, const bytes&) { return setting(FILE_OBJECT, TAG_PATH); }},
    {"the zeroed content", false,
     [](const ContainerFile& f, const bytes&) { return setting(contentHolder(f), TAG_CONTENT); }},
    {"the size", false,
     [](const ContainerFile&, const bytes&) { return setting(FILE_OBJECT, TAG_SIZE); }},
    {"the write of the data", false,
     [](const ContainerFile&, const bytes& data) { return carrying(data); }},
};

// A store of a new file fails at `step`, and its clean-up then fails to remove the file
// object. Whatever stayed, the next stores make no second object for the name: they go
// through the object that stayed or, where that cannot hold the data, fail until the file is
// deleted; then the name is free. The store that succeeds is read back by a new opening.
void storeAfterAFailedCleanUp(const ContainerFile& file, const StoreStep& step,
                              const FaultKind& fault, const FaultKind& removal) {
    const bytes first = pattern(40, 0x21), second = pattern(50, 0x43);
    GostCard g;
    GostOpening o(*g.card);
    o.login(USER_PIN);
    const CAdapter a = o.adapter();
    openContainer(a, CONTAINER, true);
    fault.arm(*g.card, step.command(file, first));
    removal.arm(*g.card, removing(FILE_OBJECT));
    EXPECT_TRUE(fails([&] { storeContainerFile(a, CONTAINER, file, first); }));
    // The clean-up met its fault: the file object is still on the card.
    ASSERT_NE(g.applet().store().find(FILE_OBJECT), nullptr);
    EXPECT_LE(g.objectsNaming(file.fid), 1u);

    if (fails([&] { storeContainerFile(a, CONTAINER, file, second); })) {
        EXPECT_LE(g.objectsNaming(file.fid), 1u);
        EXPECT_EQ(raised([&] { deleteContainerFile(a, CONTAINER, file.fid); }), NO_ERROR);
        EXPECT_EQ(g.objectsNaming(file.fid), 0u);
        storeContainerFile(a, CONTAINER, file, second);
    }
    EXPECT_EQ(g.objectsNaming(file.fid), 1u);
    GostOpening fresh(*g.card);
    fresh.login(USER_PIN);
    bytes read = readContainerFile(fresh.adapter(), CONTAINER, file.fid);
    read.resize(std::min(read.size(), second.size()));
    EXPECT_EQ(toHex(read), toHex(second));
}

}  // namespace

TEST(GostOneObjectPerName, AFileObjectTheStoreCouldNotTakeBackKeepsItsName) {
    for (const ContainerFile& file : {PRIVATE_FILE, PUBLIC_FILE}) {
        for (const StoreStep& step : STORE_STEPS) {
            if (step.privateOnly && !file.readProtected) continue;
            for (const FaultKind& fault : {REFUSED, LOST, BROKEN}) {
                for (const FaultKind& removal : {REFUSED, BROKEN}) {
                    SCOPED_TRACE(std::string(file.readProtected ? "private" : "public") +
                                 " file, " + step.name + " " + fault.name +
                                 ", removal of the file object " + removal.name);
                    storeAfterAFailedCleanUp(file, step, fault, removal);
                }
            }
        }
    }
}

TEST(GostOneObjectPerName, TwoObjectsNamingOneFileShowTheFirstAndGetNoThird) {
    // A card that an earlier fault or other software left with two file objects for one
    // name: every opening shows the first, a store goes through it, and only deleting the
    // name brings the second forward.
    GostCard g;
    {
        GostOpening o(*g.card);
        o.login(USER_PIN);
        storeContainerFile(o.adapter(), CONTAINER, PUBLIC_FILE, pattern(20, 1));
        storeContainerFile(o.adapter(), CONTAINER, {0xF007, 96, false}, pattern(30, 2));
    }
    // The second object takes the first one's name.
    simcards::GostObjectStore& store = g.applet().store();
    const bytes name = *store.objects()[0].attribute(TAG_PATH);
    store.set(store.objects()[1].fid, TAG_PATH, name);
    ASSERT_EQ(g.objectsNaming(PUBLIC_FILE.fid), 2u);

    GostOpening o(*g.card);
    o.login(USER_PIN);
    storeContainerFile(o.adapter(), CONTAINER, PUBLIC_FILE, pattern(20, 3));
    EXPECT_EQ(store.objects().size(), 2u);
    GostOpening fresh(*g.card);
    EXPECT_EQ(toHex(readContainerFile(fresh.adapter(), CONTAINER, PUBLIC_FILE.fid)),
              toHex(filledTo(pattern(20, 3), 96)));
    deleteContainerFile(o.adapter(), CONTAINER, PUBLIC_FILE.fid);
    EXPECT_EQ(toHex(readContainerFile(o.adapter(), CONTAINER, PUBLIC_FILE.fid)),
              toHex(filledTo(pattern(30, 2), 96)));
}
