// Round trips on the simulated Vuvizoduv card: containers kept as named directories in the
// home directory with their files inside, read back by a new applet over the same card,
// listed through chaining and removed again; the card's limits seen through the facet. Each
// applet logs in first, as the card guards its private directory with the user PIN.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cards/applet_vuvizoduv.h"
#include "cards/card_factory.h"
#include "cards/vuvizoduv_ticket.h"
#include "libapdu.helper.h"
#include "support/container_files.h"
#include "support/hex.h"
#include "support/raised.h"
#include "vuvizoduv_fixture.h"

using namespace libapdu;
using namespace vuvtest;
using simcards::SimulatedCard;
using simcards::VuvizoduvApplet;
using simcards::VuvizoduvObject;
using namespace testing_support;

namespace {

const path HOME = {0x3F00, 0x3000, 0x3002, 0x5000};
const path CONTAINERS = {0xE00E, 0x0B00};

// The seven container files and their sizes.
const std::vector<std::pair<u16, u16>> FILES = {
    {0xF001, 0x0100}, {0xF002, 0x0040}, {0xF003, 0x0200}, {0xF004, 0x0020},
    {0xF005, 0x0300}, {0xF006, 0x0010}, {0xF007, 0x0080},
};

class VuvizoduvCard : public ::testing::Test {
protected:
    VuvizoduvCard() : card(simcards::makeCard("Vuvizoduv")), vuv(*card->applet<VuvizoduvApplet>()) {}

    // A new applet over the card, as a new token would make: it selects the applet and logs
    // in with the user PIN, or with what stands in its place.
    std::unique_ptr<FamilyApplet> open(const std::string& secret = "1234") {
        auto applet = std::make_unique<FamilyApplet>(card.get());
        applet->selectTokenApp();
        applet->pin()->select(applet->pin()->pathUser());
        applet->pin()->login(bytes(secret.begin(), secret.end()));
        return applet;
    }

    void storeContainer(FamilyApplet& applet, u16 container) {
        const CAdapter a = AppletToAdapter(&applet);
        const path dir = joined(CONTAINERS, {container});
        FileCreatePath(a, dir, FileMakeDirInfo(a));
        for (const auto& f : FILES)
            FileCreateAndWrite(a, joined(dir, {f.first}), FileMakeFileInfo(a, f.second, true),
                               contentOf(f.first, f.second));
    }

    VuvizoduvObject* onCard(const path& p) { return vuv.tree().find(p); }

    std::size_t sentWith(u8 cla, u8 ins) const {
        std::size_t n = 0;
        for (const auto& e : card->log())
            if (e.command.size() > 1 && e.command[0] == cla && e.command[1] == ins) ++n;
        return n;
    }

    std::unique_ptr<SimulatedCard> card;
    VuvizoduvApplet& vuv;
};

TEST_F(VuvizoduvCard, ContainersSurviveAReopen) {
    {
        auto applet = open();
        storeContainer(*applet, 0x0A17);
    }
    // On the card: the home directory under the user PIN, three named directories in it,
    // the files in the container's.
    const VuvizoduvObject* home = onCard(HOME);
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->attributes, hex("00 20 00 20 00 20 00 20 00 20 00 20"));
    ASSERT_EQ(home->children.size(), 3u);
    EXPECT_EQ(home->children[2]->fid, 0x0003);
    EXPECT_EQ(home->children[2]->name, hex("0E E0 00 0B 17 0A 00 00 00 00 00 00 00 00 00 00"));
    EXPECT_EQ(home->children[2]->children.size(), FILES.size());
    EXPECT_EQ(onCard(joined(HOME, {0x0003, 0xF001}))->attributes, hex("00 20 00 20 00 20 00 20"));

    auto applet = open();
    for (const auto& f : FILES) {
        applet->fs()->select(joined(CONTAINERS, {0x0A17, f.first}));
        EXPECT_EQ(applet->fs()->info().size, f.second);
        EXPECT_EQ(FileRead(AppletToAdapter(applet.get())), contentOf(f.first, f.second));
    }
    applet->fs()->select(CONTAINERS);
    EXPECT_EQ(applet->fs()->list(2), std::vector<u16>{0x0A17});
    applet->fs()->select(joined(CONTAINERS, {0x0A17}));
    std::vector<u16> files;
    for (const auto& f : FILES) files.push_back(f.first);
    EXPECT_EQ(applet->fs()->list(1), files);
}

TEST_F(VuvizoduvCard, ContainersAreRemovedFileByFileThenTheDirectory) {
    {
        auto applet = open();
        storeContainer(*applet, 0x0A17);
        storeContainer(*applet, 0x0A18);
    }
    auto applet = open();
    const path dir = joined(CONTAINERS, {0x0A17});
    for (const auto& f : FILES) {
        applet->fs()->select(joined(dir, {f.first}));
        applet->fs()->remove();
    }
    applet->fs()->select(dir);
    EXPECT_TRUE(applet->fs()->list(1).empty());
    applet->fs()->select(dir);
    applet->fs()->remove();

    applet->fs()->select(CONTAINERS);
    EXPECT_EQ(applet->fs()->list(2), std::vector<u16>{0x0A18});
    EXPECT_EQ(raised([&] { applet->fs()->select(dir); }), 0x6A82);
    EXPECT_EQ(onCard(joined(HOME, {0x0003})), nullptr);
    // The other container and its files stay.
    applet->fs()->select(joined(CONTAINERS, {0x0A18, 0xF003}));
    EXPECT_EQ(FileRead(AppletToAdapter(applet.get())), contentOf(0xF003, 0x0200));
}

TEST_F(VuvizoduvCard, FileDeletePathTakesAWholeContainer) {
    {
        auto applet = open();
        storeContainer(*applet, 0x0A17);
    }
    auto applet = open();
    FileDeletePath(AppletToAdapter(applet.get()), joined(CONTAINERS, {0x0A17}));
    applet->fs()->select(CONTAINERS);
    EXPECT_TRUE(applet->fs()->list(2).empty());
    EXPECT_EQ(onCard(HOME)->children.size(), 2u);
}

TEST_F(VuvizoduvCard, ManyContainersAreListedThroughGetResponse) {
    auto applet = open();
    const CAdapter a = AppletToAdapter(applet.get());
    std::vector<u16> containers;
    for (u16 c = 0x0A00; c < 0x0A14; ++c) {
        FileCreatePath(a, joined(CONTAINERS, {c}), FileMakeDirInfo(a));
        containers.push_back(c);
    }
    card->clearLog();
    const std::size_t before = sentWith(0x00, 0xC0);
    applet->fs()->select(CONTAINERS);
    EXPECT_EQ(applet->fs()->list(2), containers);
    // 22 items of 20 bytes do not fit one answer.
    EXPECT_GT(sentWith(0x00, 0xC0), before);
}

// The public directory with 70 files of its own: their LIST answer takes 280 bytes.
void seventyPublicFiles(VuvizoduvApplet& vuv) {
    for (u16 fid = 0x0101; fid < 0x0101 + 70; ++fid)
        vuv.tree().makeEf({0x3F00, 0x3000, 0x3001, fid}, {}, hex("00 00 00 20"));
}

// A card that hands its answers out in small pieces: as many GET RESPONSE as the facet
// allows are fetched, and an answer that would take more is refused.
TEST_F(VuvizoduvCard, AnswersInSmallPiecesAreFetchedUpToTheBound) {
    seventyPublicFiles(vuv);
    auto applet = open();
    applet->fs()->select({0x3F00, 0x3000, 0x3001});
    vuv.secureMessaging().setAnswerChunk(2);
    EXPECT_EQ(applet->fs()->list(1).size(), 70u);
    vuv.secureMessaging().setAnswerChunk(1);
    card->clearLog();
    EXPECT_EQ(raised([&] { applet->fs()->list(1); }), 0x6281);
    EXPECT_EQ(sentWith(0x00, 0xC0), 256u);
}

// A card whose answer never ends, GET RESPONSE handing it out again and again: the answer is
// refused once it would pass 64 KiB (256 bytes an answer) or take more than 256 GET RESPONSE.
TEST_F(VuvizoduvCard, AnAnswerThatNeverEndsIsRefusedAtItsBounds) {
    seventyPublicFiles(vuv);
    auto applet = open();
    applet->fs()->select({0x3F00, 0x3000, 0x3001});
    vuv.secureMessaging().setAnswersGoingRound(true);
    for (std::size_t chunk : {256u, 255u, 40u}) {
        SCOPED_TRACE(chunk);
        vuv.secureMessaging().setAnswerChunk(chunk);
        card->clearLog();
        EXPECT_EQ(raised([&] { applet->fs()->list(1); }), 0x6281);
        EXPECT_EQ(sentWith(0x00, 0xC0), 256u);
    }
    // A listing that fits one answer ends as before.
    EXPECT_EQ(applet->fs()->list(2), std::vector<u16>{});
}

TEST_F(VuvizoduvCard, AHomeDirectoryWithEveryNumberTakenRefusesANewName) {
    auto applet = open();
    applet->fs()->select({});
    for (u16 nn = 1; nn <= 0xFF; ++nn) {
        vuv.tree().makeDf(joined(HOME, {nn}), hex("00 20"),
                          hex("0E E0 00 00 00 00 00 00 00 00 00 00 00 00 00 00"));
        vuv.tree().find(joined(HOME, {nn}))->name[2] = static_cast<u8>(nn);
    }
    applet->fs()->select({});
    card->clearLog();
    EXPECT_EQ(raised([&] { applet->fs()->create(0xE00E, CFileInfo(2, 0, 0, 0x20)); }), 0x6400);
    EXPECT_EQ(sentWith(0x00, 0xE0), 0u);
}

TEST_F(VuvizoduvCard, AFullCard) {
    auto applet = open();
    storeContainer(*applet, 0x0A17);
    vuv.tree().setMemoryTotal(vuv.tree().memoryUsed() + 8);
    // A named directory the card has no room for reads as no storage space...
    applet->fs()->select(CONTAINERS);
    EXPECT_EQ(raised([&] { applet->fs()->create(0x0A18, CFileInfo(2, 0, 0, 0x20)); }), 0x6400);
    // ...a file as the card's own status.
    applet->fs()->select(joined(CONTAINERS, {0x0A17}));
    EXPECT_EQ(raised([&] { applet->fs()->create(0xF008, CFileInfo(1, 4, 0, 0x20)); }), 0x6A80);
    EXPECT_EQ(applet->info()->memoryFree(), 8u);
}

TEST_F(VuvizoduvCard, ResizeKeepsTheContent) {
    auto applet = open();
    storeContainer(*applet, 0x0A17);
    const path file = joined(CONTAINERS, {0x0A17, 0xF006});
    applet->fs()->select(file);
    applet->fs()->resize(0x20);
    // The record keeps the size of the select until the next one.
    EXPECT_EQ(applet->fs()->info().size, 0x10);
    applet->fs()->select(file);
    EXPECT_EQ(applet->fs()->info().size, 0x20);
    applet->fs()->write(bytes(0x10, 0x77), 0x10);
    bytes expected = contentOf(0xF006, 0x10);
    expected.insert(expected.end(), 0x10, 0x77);
    EXPECT_EQ(FileRead(AppletToAdapter(applet.get())), expected);
    EXPECT_EQ(raised([&] { applet->fs()->write(bytes(1, 0), 0x20); }), 0x6A84);
}

TEST_F(VuvizoduvCard, ANamedDirectoryLeftBelowARemovedOneGoesByItsOwnPath) {
    auto applet = open();
    storeContainer(*applet, 0x0A17);
    const CAdapter a = AppletToAdapter(applet.get());
    FileCreatePath(a, {0xE00F, 0x0001}, FileMakeDirInfo(a));
    // E00E / 0B00 goes alone, leaving the container's named directory behind it.
    applet->fs()->select(CONTAINERS);
    applet->fs()->remove();
    // A select that fails selects nothing: the remove after it has nothing to act on.
    EXPECT_EQ(raised([&] { applet->fs()->select(CONTAINERS); }), 0x6A82);
    EXPECT_EQ(raised([&] { applet->fs()->remove(); }), 0x6900);
    applet->fs()->select(joined(CONTAINERS, {0x0A17}));
    applet->fs()->remove();

    applet->fs()->select({});
    std::vector<bytes> names;
    for (const auto& c : onCard(HOME)->children) names.push_back(c->name);
    EXPECT_EQ(names, (std::vector<bytes>{hex("0E E0 00 00 00 00 00 00 00 00 00 00 00 00 00 00"),
                                         hex("0F E0 00 00 00 00 00 00 00 00 00 00 00 00 00 00"),
                                         hex("0F E0 01 00 00 00 00 00 00 00 00 00 00 00 00 00")}));
    applet->fs()->select({0xE00E});
    EXPECT_TRUE(applet->fs()->list(2).empty());
}

TEST_F(VuvizoduvCard, TheHomeDirectoryFollowsTheLoginTypeOfThePrivateDirectory) {
    vuv.tree().find(CFSVuvizoduv::PRIVATE_DIR)->attributes = hex("00 23 00 23");
    simcards::TicketContents biometric;
    biometric.authType = 0x23;
    biometric.credential = VuvizoduvApplet::TICKET_CREDENTIAL;
    auto applet = open(simcards::issueTicket(biometric));
    applet->fs()->select({});
    EXPECT_EQ(onCard(HOME)->attributes, hex("00 23 00 23 00 23 00 23 00 23 00 23"));
    EXPECT_EQ(applet->fs()->info().writeAccess, 0x23);
}

TEST_F(VuvizoduvCard, AttributesAreAlignedToTheLoginTypeOnTheCard) {
    auto applet = open();
    storeContainer(*applet, 0x0A17);
    applet->vfs().setLoginType(0x25);
    const path file = joined(CONTAINERS, {0x0A17, 0xF001});
    applet->fs()->select(file);
    EXPECT_EQ(applet->fs()->info().readAccess, 0x20);
    EXPECT_EQ(onCard(joined(HOME, {0x0003, 0xF001}))->attributes, hex("00 25 00 25 00 25 00 25"));
    // Aligned attributes need no second update.
    card->clearLog();
    applet->fs()->select(file);
    EXPECT_EQ(sentWith(0x80, 0xE8), 0u);
}

TEST_F(VuvizoduvCard, ABrokenTransportMakesNoHomeDirectory) {
    auto applet = open();
    card->throwAt(card->commandCount() + 1);
    EXPECT_THROW(applet->fs()->select({}), simcards::TransportFailure);
    EXPECT_EQ(onCard(HOME), nullptr);
}

// A new applet on a card that is logged in: its PIN facet has not read the login type yet,
// and does so, by selecting 3F00 3000 3002, when the key file asks for the user's reference.
TEST_F(VuvizoduvCard, AKeyFileGoesWhereTheCallerSelected) {
    open();
    FamilyApplet fresh(card.get());
    const path chosen = {0x3F00, 0x3000, 0x3001};
    fresh.fs()->select(chosen);
    card->clearLog();
    fresh.fs()->create(0x0042, CFileInfo(4, 0x100, 0, 0));

    const VuvizoduvObject* made = onCard(joined(chosen, {0x0042}));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->kind, VuvizoduvObject::KEY_FILE);
    EXPECT_EQ(onCard({0x3F00, 0x3000, 0x3002, 0x0042}), nullptr);
    // The login type read, the caller's directory selected again, then the CREATE.
    ASSERT_EQ(card->log().size(), 3u);
    EXPECT_EQ(toHex(card->log()[0].command), "80 A4 08 0C 06 3F 00 30 00 30 02 00");
    EXPECT_EQ(toHex(card->log()[1].command), "80 A4 08 0C 06 3F 00 30 00 30 01 00");
    EXPECT_EQ(toHex(bytes(card->log()[2].command.begin(), card->log()[2].command.begin() + 4)),
              "00 E0 08 00");
}

TEST_F(VuvizoduvCard, TokenInformation) {
    auto applet = open();
    EXPECT_EQ(applet->info()->id(2), vuv.serial());
    EXPECT_EQ(applet->info()->version(1).size(), 4u);
    const u32 free = applet->info()->memoryFree();
    EXPECT_EQ(applet->info()->memoryTotal(), vuv.tree().memoryTotal());
    storeContainer(*applet, 0x0A17);
    EXPECT_LT(applet->info()->memoryFree(), free);
    vuv.setShortMemoryFigures(true);
    EXPECT_EQ(applet->info()->memoryFree(), vuv.tree().memoryFree() & 0xFFFF);

    card->clearLog();
    EXPECT_EQ(applet->info()->rnd(20).size(), 20u);
    EXPECT_EQ(sentWith(0x00, 0x84), 3u);
    EXPECT_EQ(vuv.lastChallenge().size(), 4u);
}

TEST_F(VuvizoduvCard, TheTokenInfoFileIsAPlainFile) {
    auto applet = open();
    applet->fs()->select({0x3F00, 0x3000, 0xC000});
    const CFileInfo info = applet->fs()->info();
    EXPECT_EQ(info.type, 1);
    EXPECT_GE(info.size, 98);
    const bytes file = FileRead(AppletToAdapter(applet.get()));
    EXPECT_EQ(file[97], 0x04);
    EXPECT_EQ(bytes(file.begin(), file.begin() + 9), hex("56 75 76 69 7A 6F 64 75 76"));
}

}  // namespace
