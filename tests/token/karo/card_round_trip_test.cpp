// Round trips on the simulated Karo card, reached as a token reaches it (switching to applet
// 0x1001): a container tree made, written, listed and read back by a new applet, then taken
// down again; the configuration record following the card's memory; the user PIN with its
// tries, its block and its change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "appinfo/info_karo.h"
#include "cards/applet_karo.h"
#include "cards/card_factory.h"
#include "libapdu.helper.h"
#include "support/container_files.h"
#include "support/hex.h"
#include "support/raised.h"

using namespace libapdu;
using simcards::KaroApplet;
using simcards::JavaCardFile;
using simcards::SimulatedCard;
using namespace testing_support;

namespace {

const bytes PIN = {'1', '2', '3', '4'};
const path CONTAINER = {0xE00E, 0x0B00, 0x0101};

const std::vector<std::pair<u16, u16>> FILES = {
    {0xF001, 0x0100}, {0xF002, 0x0040}, {0xF003, 0x01C2}, {0xF004, 0x0000},
};

class KaroCard : public ::testing::Test {
protected:
    KaroCard() {
        std::unique_ptr<SimulatedCard> made = simcards::makeCard("Karo");
        card = made.get();
        karo = card->applet<KaroApplet>();
        std::unique_ptr<ISender> sender(std::move(made));
        token = IToken::create(sender);
        token->switchToApplet(0x1001);
    }

    // A fresh applet over the same card: the facets start from nothing again.
    void reopen() { token->switchToApplet(0x1001); }
    CAdapter adapter() { return TokenToAdapter(token.get()); }
    // An object by its path below 3F00.
    JavaCardFile* onCard(const path& p) { return karo->files().find(p); }

    void login() {
        token->pin()->select(token->pin()->pathUser());
        token->pin()->login(PIN);
    }

    void storeContainer() {
        const CAdapter a = adapter();
        FileCreatePath(a, CONTAINER, FileMakeDirInfo(a));
        for (const auto& f : FILES)
            FileCreateAndWrite(a, joined(CONTAINER, {f.first}),
                               FileMakeFileInfo(a, f.second, f.first == 0xF001),
                               contentOf(f.first, f.second));
    }

    SimulatedCard* card;
    KaroApplet* karo;
    std::unique_ptr<IToken> token;
};

}  // namespace

TEST_F(KaroCard, TheCardSendsItsStatusWordLowByteFirst) {
    token->fs()->select({});
    ASSERT_FALSE(card->log().empty());
    const bytes& answer = card->log().back().answer;
    EXPECT_EQ(bytes(answer.end() - 2, answer.end()), hex("00 90"));
}

TEST_F(KaroCard, AContainerTreeWrittenListedAndReadBack) {
    login();
    storeContainer();

    reopen();
    IAppFS& fs = *token->fs();
    fs.select(CONTAINER);
    EXPECT_EQ(fs.info().type, 2);
    std::vector<u16> expected;
    for (const auto& f : FILES) expected.push_back(f.first);
    EXPECT_EQ(fs.list(1), expected);
    EXPECT_TRUE(fs.list(2).empty());
    fs.select({0xE00E});
    EXPECT_EQ(fs.list(2), std::vector<u16>{0x0B00});

    // The private file needs the PIN; the new applet has not logged in, but the card has.
    for (const auto& f : FILES) {
        fs.select(joined(CONTAINER, {f.first}));
        EXPECT_EQ(fs.info().size, f.second);
        EXPECT_EQ(fs.info().readAccess, f.first == 0xF001 ? 1 : 0);
        EXPECT_EQ(fs.info().writeAccess, 1);
        EXPECT_EQ(FileRead(adapter()), contentOf(f.first, f.second)) << std::hex << f.first;
    }
    token->pin()->logout();
    fs.select(joined(CONTAINER, {0xF001}));
    EXPECT_EQ(raised([&] { FileRead(adapter()); }), 0x6900);
    fs.select(joined(CONTAINER, {0xF002}));
    EXPECT_EQ(FileRead(adapter()), contentOf(0xF002, 0x40));

    // A write inside a file, across a chunk boundary.
    login();
    fs.select(joined(CONTAINER, {0xF003}));
    fs.write(bytes(10, 0xAB), 195);
    bytes back(12);
    fs.read(back, 194);
    EXPECT_EQ(back.front(), contentOf(0xF003, 0x01C2)[194]);
    EXPECT_EQ(bytes(back.begin() + 1, back.end() - 1), bytes(10, 0xAB));
}

TEST_F(KaroCard, TakingTheTreeDown) {
    login();
    storeContainer();
    IAppFS& fs = *token->fs();

    // A directory that still holds files is refused; so is the master file.
    fs.select(CONTAINER);
    EXPECT_EQ(raised([&] { fs.remove(); }), 0x6900);
    fs.select({});
    EXPECT_EQ(raised([&] { fs.remove(); }), 0x6900);

    FileDeletePath(adapter(), {0xE00E});
    EXPECT_EQ(onCard({0xE00E}), nullptr);
    fs.select({});
    EXPECT_TRUE(fs.list(2).empty());
    EXPECT_EQ(raised([&] { fs.select(CONTAINER); }), 0x6A82);
}

TEST_F(KaroCard, TheCardsRefusalsAsTheFacetReportsThem) {
    IAppFS& fs = *token->fs();
    // Nothing may be made before the user PIN is presented.
    fs.select({});
    EXPECT_EQ(raised([&] { fs.create(0x8000, CFileInfo(2, 0, 0, 1)); }), 0x6900);
    login();
    fs.create(0x8000, CFileInfo(2, 0, 0, 1));
    EXPECT_EQ(raised([&] { fs.create(0x8000, CFileInfo(2, 0, 0, 1)); }), 0x6A89);
    EXPECT_EQ(raised([&] { fs.create(0x8001, CFileInfo(1, 0xFFFF, 0, 1)); }), 0x6400);
    EXPECT_EQ(raised([&] { fs.select({0x8000, 0xAAAA}); }), 0x6A82);
}

TEST_F(KaroCard, TheConfigurationRecordFollowsTheCardsMemory) {
    auto* info = dynamic_cast<CInfoKaro*>(token->info());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->memoryTotal(), 16384u);
    const u32 before = info->memoryFree();
    EXPECT_EQ(before, karo->files().free());
    EXPECT_EQ(info->id(2), karo->identifier());
    EXPECT_EQ(info->version(0), karo->version());
    EXPECT_EQ(info->color(), karo->color());
    EXPECT_EQ(info->config().size(), 21u);

    login();
    token->fs()->select({});
    token->fs()->create(0x0101, CFileInfo(1, 100, 0, 1));
    EXPECT_EQ(info->memoryFree(), before - 100);
    token->fs()->select({0x0101});
    token->fs()->remove();
    EXPECT_EQ(info->memoryFree(), before);
}

TEST_F(KaroCard, WrongPinsUntilTheCardBlocksIt) {
    IAppPin& pin = *token->pin();
    const bytes wrong = {'9', '9', '9', '9'};
    EXPECT_EQ(raised([&] { pin.login(wrong); }), 0x6300);
    EXPECT_EQ(karo->triesLeft(), 2);
    pin.login(PIN);
    EXPECT_EQ(karo->triesLeft(), 3);
    EXPECT_EQ(raised([&] { pin.login(wrong); }), 0x6300);
    EXPECT_EQ(raised([&] { pin.login(wrong); }), 0x6300);
    EXPECT_EQ(raised([&] { pin.login(wrong); }), 0x6983);
    EXPECT_EQ(raised([&] { pin.login(PIN); }), 0x6983);
    EXPECT_FALSE(karo->verified());
}

TEST_F(KaroCard, AChangeEndsTheCardsSessionAndTheNewPinHolds) {
    IAppPin& pin = *token->pin();
    const bytes next = {'5', '6', '7', '8', '9'};
    // Without a login the card refuses the change; the logout is sent all the same.
    EXPECT_EQ(raised([&] { pin.change(next); }), 0x6900);
    EXPECT_EQ(card->log().back().command, hex("00 DC 00 00 01 00"));

    pin.login(PIN);
    pin.change(next);
    EXPECT_FALSE(karo->verified());
    EXPECT_EQ(karo->pin(), next);
    EXPECT_EQ(raised([&] { pin.login(PIN); }), 0x6300);
    pin.login(next);
    EXPECT_TRUE(karo->verified());
    pin.logout();
    EXPECT_FALSE(karo->verified());
}

TEST_F(KaroCard, AFailureAtEachCommandOfAFileWriteIsReported) {
    login();
    const CAdapter a = adapter();
    // Select of the parent, create, select of the file, two WRITE chunks.
    const std::size_t steps = 5;
    for (std::size_t failing = 1; failing <= steps; ++failing) {
        const u16 fid = static_cast<u16>(0x0200 + failing);
        card->failAt(card->commandCount() + failing, KaroApplet::wire(0x6F00));
        EXPECT_EQ(raised([&] { FileCreateAndWrite(a, {fid}, FileMakeFileInfo(a, 300, false),
                                                  bytes(300, 0x5A)); }),
                  0x6F00)
            << failing;
    }
    // The one whose last chunk failed holds the first chunk only.
    const JavaCardFile* f = karo->files().find({0x0205});
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(bytes(f->data.begin(), f->data.begin() + 200), bytes(200, 0x5A));
    EXPECT_EQ(bytes(f->data.begin() + 200, f->data.end()), bytes(100, 0x00));
}
