// Round trips through the Velt facets on the stateful simulated Velt cards of every model:
// containers made, written, read back, listed and deleted; information read from the card;
// logins with the card and the attempts file in step; changes and the unblock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apppin/pin_velt.h"
#include "cards/velt_card_keys.h"
#include "libapdu.helper.h"
#include "support/raised.h"
#include "velt_on_card.h"
#include "velt_script.h"

using namespace libapdu;
using namespace testing_support;
using velt_card::OnCard;

namespace {

const std::string PIN = simcards::VeltApplet::DEFAULT_USER_PIN;
const std::string ADMIN_PIN = simcards::VeltApplet::DEFAULT_ADMIN_PIN;
const path CONTAINER = {0xE00E, 0x0B00, 0xCC01};

bytes pattern(std::size_t n) {
    bytes out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<u8>(i * 13 + 7);
    return out;
}

// The pair of tries the host keeps for the user PIN on the card.
bytes hostTries(OnCard& t) {
    const bool fips = t.velt->fips();
    const auto* file = t.velt->files().find(fips ? simcards::VeltApplet::FIPS_ATTEMPTS_FILE
                                                 : simcards::VeltApplet::ATTEMPTS_FILE);
    const std::size_t at = fips ? 0x29 : 0;
    return bytes(file->data.begin() + at, file->data.begin() + at + 2);
}

class EveryModel : public ::testing::TestWithParam<const char*> {};

}  // namespace

TEST_P(EveryModel, ContainerFilesRoundTrip) {
    OnCard t(GetParam());
    t.login(PIN);
    const CAdapter a = t.adapter();
    const u8 user = PinExtractAccess(t.pin().pathUser());
    const std::size_t freeBefore = t.info().memoryFree();

    FileCreatePath(a, CONTAINER, CFileInfo(2, 0, 0, 0));
    path file = CONTAINER;
    file.push_back(0xF003);
    FileCreateAndWrite(a, file, CFileInfo(1, 600, user, user), pattern(600));
    t.fs().select(file);
    EXPECT_EQ(t.fs().info().size, 600);
    EXPECT_EQ(t.fs().info().readAccess, user);
    EXPECT_EQ(FileRead(a), pattern(600));
    // Every create left a marker: three directories and the file.
    EXPECT_EQ(t.velt->markers(), 4u);
    EXPECT_EQ(t.info().memoryFree(), freeBefore - 600);

    // The card keeps the object where the FIPS mode puts relative paths.
    path onCard = {0x6666};
    if (t.velt->fips()) onCard.push_back(0x5000);
    onCard.insert(onCard.end(), file.begin(), file.end());
    ASSERT_NE(t.velt->files().find(onCard), nullptr);
    EXPECT_EQ(t.velt->files().find(onCard)->data, pattern(600));

    t.fs().select({0xE00E, 0x0B00});
    EXPECT_EQ(t.fs().list(2), std::vector<u16>{0xCC01});
    EXPECT_TRUE(t.fs().list(1).empty());
    t.fs().select(CONTAINER);
    EXPECT_EQ(t.fs().list(1), std::vector<u16>{0xF003});
    // A directory that still holds a file is refused, and left as it was.
    EXPECT_EQ(raised([&] { t.fs().remove(); }), 0x6900);
    FileDeletePath(a, CONTAINER);
    t.fs().select({0xE00E, 0x0B00});
    EXPECT_TRUE(t.fs().list(2).empty());
    EXPECT_EQ(t.velt->markers(), 6u);
    EXPECT_EQ(raised([&] { t.fs().select(file); }), 0x6A82);
}

TEST_P(EveryModel, ProtectedFilesNeedTheLogin) {
    OnCard t(GetParam());
    t.login(PIN);
    const CAdapter a = t.adapter();
    const u8 user = PinExtractAccess(t.pin().pathUser());
    FileCreatePath(a, CONTAINER, CFileInfo(2, 0, 0, 0));
    path file = CONTAINER;
    file.push_back(0xF001);
    FileCreateAndWrite(a, file, CFileInfo(1, 64, user, user), pattern(64));
    t.pin().logout();
    t.fs().select(file);
    bytes buffer(64, 0);
    EXPECT_EQ(raised([&] { t.fs().read(buffer, 0); }), 0x6900);
    EXPECT_EQ(raised([&] { t.fs().write(pattern(4), 0); }), 0x6900);
    t.login(PIN);
    t.fs().select(file);
    t.fs().read(buffer, 0);
    EXPECT_EQ(buffer, pattern(64));
}

TEST_P(EveryModel, InformationFromTheCard) {
    OnCard t(GetParam());
    const bool fips = t.velt->fips();
    EXPECT_EQ(t.info().isFips(), fips);
    EXPECT_EQ(t.info().id(2), hex("12 34 56 78 9A BC"));
    EXPECT_EQ(t.info().version(0), t.velt->velt4() ? hex("04 02") : hex("02 01"));
    EXPECT_EQ(t.info().color(),
              fips ? simcards::VeltApplet::FIPS_COLOUR : simcards::VeltApplet::COLOUR);
    EXPECT_EQ(t.info().memoryTotal(), 32u * 1024u);
    EXPECT_EQ(t.info().rnd(500).size(), 500u);
    // The information facet selects its files for itself: nothing is selected for the file
    // system's caller.
    EXPECT_EQ(raised([&] { t.fs().info(); }), 0x6900);
}

namespace {

// A directory of the application made on the card with `files` empty files; the path the
// facet selects it by.
path directoryOfFiles(OnCard& t, u16 directory, std::size_t files, std::vector<u16>& fids) {
    path onCard = {0x6666};
    if (t.velt->fips()) onCard.push_back(0x5000);
    simcards::JavaFileTree& tree = t.velt->files();
    simcards::JavaCardFile& made = tree.add(*tree.find(onCard), directory, true, 0, bytes(8, 0x00));
    fids.clear();
    for (std::size_t i = 0; i < files; ++i) {
        fids.push_back(static_cast<u16>(0x1000 + i));
        tree.add(made, fids.back(), false, 0, bytes(7, 0x00));
    }
    return {directory};
}

std::size_t listCommands(const simcards::SimulatedCard& card) {
    std::size_t n = 0;
    for (const auto& e : card.log())
        if (e.command.size() > 2 && e.command[0] == 0x80 && e.command[1] == 0x16) ++n;
    return n;
}

}  // namespace

// The card names 40 entries a page, from the entry the command counts from: a directory is
// listed page by page until a page adds nothing.
TEST_P(EveryModel, LongDirectoriesAreListedPageByPage) {
    OnCard t(GetParam());
    std::vector<u16> fids;
    for (std::size_t files : {39u, 40u, 41u, 120u}) {
        SCOPED_TRACE(files);
        t.fs().select(directoryOfFiles(t, static_cast<u16>(0xC000 + files), files, fids));
        t.card->clearLog();
        EXPECT_EQ(t.fs().list(1), fids);
        EXPECT_EQ(listCommands(*t.card), (files + 39) / 40 + 1);
    }
}

// A card that answers every later page with its first one: the same page again ends the list.
TEST_P(EveryModel, ACardGoingRoundIsListedOnce) {
    OnCard t(GetParam());
    std::vector<u16> fids;
    t.fs().select(directoryOfFiles(t, 0xC000, 70, fids));
    fids.resize(40);
    t.velt->setListGoingRound(true);
    t.card->clearLog();
    EXPECT_EQ(t.fs().list(1), fids);
    EXPECT_EQ(listCommands(*t.card), 2u);
}

INSTANTIATE_TEST_SUITE_P(Velt, EveryModel,
                         ::testing::Values("Velt16", "Velt32", "Velt42", "Velt42b", "Velt42Fips"));

TEST(VeltOnCard, TheFipsMarkDecidesOnceForTheApplet) {
    OnCard t("Velt16");
    t.velt->setFipsNameFile(true);
    EXPECT_TRUE(t.info().isFips());
    t.velt->setFipsNameFile(false);
    EXPECT_TRUE(t.info().isFips());
    OnCard u("Velt42Fips");
    u.velt->setFipsNameFile(false);
    EXPECT_FALSE(u.info().isFips());
    EXPECT_EQ(u.pin().pathUser(), path{0x0001});
}

TEST(VeltOnCard, WrongPinsUntilTheCardBlocks) {
    for (bool plain : {false, true}) {
        SCOPED_TRACE(plain ? "the card answers 6300" : "the card answers 63Cx");
        OnCard t("Velt16");
        t.velt->answerWrongPinPlainly(plain);
        for (u8 left = 2;; --left) {
            EXPECT_EQ(raised([&] { t.login("0000"); }), 0x6300);
            EXPECT_EQ(t.velt->pin(simcards::VeltApplet::USER)->triesLeft, left);
            // The host counts along only when the card's answer is exactly 6300.
            EXPECT_EQ(hostTries(t), (plain ? bytes{left, 3} : bytes{3, 3}));
            EXPECT_EQ(t.pin().info().triesLeft, plain ? left : 3);
            if (left == 0) break;
        }
        EXPECT_EQ(raised([&] { t.login("0000"); }), 0x6983);
        EXPECT_EQ(raised([&] { t.login(PIN); }), 0x6983);
    }
}

TEST(VeltOnCard, ASuccessfulLoginRestoresTheHostsTries) {
    OnCard t("Velt42Fips");
    t.velt->answerWrongPinPlainly(true);
    EXPECT_EQ(raised([&] { t.login("0000"); }), 0x6300);
    EXPECT_EQ(hostTries(t), (bytes{2, 3}));
    t.login(PIN);
    EXPECT_EQ(hostTries(t), (bytes{3, 3}));
    EXPECT_EQ(t.pin().info().triesLeft, 3);
    EXPECT_EQ(t.pin().info().verifyState, 0xFF);
    // A FIPS login opens the card's secure-messaging session under the keys the host keeps.
    EXPECT_EQ(t.velt->sessionPin(), simcards::VeltApplet::FIPS_USER);
    EXPECT_EQ(t.pack().keyGet(1), t.velt->pin(simcards::VeltApplet::FIPS_USER)->key);
    EXPECT_EQ(t.pack().keyGet(3), t.velt->pin(simcards::VeltApplet::FIPS_ENC)->key);
}

TEST(VeltOnCard, OutsideFipsModeTheSaltHoldsTheTries) {
    OnCard t("Velt16");
    t.velt->answerWrongPinPlainly(true);
    const bytes before = t.velt->salt();
    EXPECT_EQ(raised([&] { t.login("0000"); }), 0x6300);
    // The failed login's keys came from the salt before its counters changed.
    EXPECT_EQ(t.pack().keyGet(1), simcards::veltSaltKey(bytesOf("0000"), before, 1));
    EXPECT_NE(t.velt->salt(), before);
    t.login(PIN);
    EXPECT_EQ(t.velt->salt(), before);
}

TEST(VeltOnCard, ChangeUnblockAndLogout) {
    for (const char* family : {"Velt16", "Velt42"}) {
        SCOPED_TRACE(family);
        OnCard t(family);
        t.changePin(PIN, "5678");
        t.pin().logout();
        EXPECT_FALSE(t.velt->pin(simcards::VeltApplet::USER)->verified);
        EXPECT_EQ(raised([&] { t.login(PIN); }), 0x6300);
        t.login("5678");
        // The keys in the slots are the new PIN's.
        EXPECT_EQ(t.pack().keyGet(0), simcards::veltPinKey(bytesOf("5678")));

        // The administrator unblocks the user PIN with a new value.
        t.velt->answerWrongPinPlainly(true);
        EXPECT_EQ(raised([&] { t.login("0000"); }), 0x6300);
        EXPECT_EQ(raised([&] { t.pin().unblock(bytesOf("2468")); }), 0x6900);
        t.pin().select(t.pin().pathAdmin());
        t.pin().login(bytesOf(ADMIN_PIN));
        t.pin().unblock(bytesOf("2468"));
        EXPECT_EQ(hostTries(t), (bytes{3, 3}));
        EXPECT_EQ(t.velt->pin(simcards::VeltApplet::USER)->triesLeft, 3);
        t.login("2468");
    }
}

TEST(VeltOnCard, TheNewerCardsChangeIsPlainOutsideFipsMode) {
    OnCard t("Velt42");
    t.changePin(PIN, "5678");
    const std::string last = t.sent().back();
    EXPECT_EQ(last.substr(0, 14), "90 24 00 81 18");
    EXPECT_EQ(hex(last.substr(15)), simcards::veltPinKey(bytesOf("5678")));
}

TEST(VeltOnCard, FirstGenerationFipsTokensLogInButDoNotChange) {
    OnCard t(velt_script::VELT16_ATR, false, true);
    t.login(PIN);
    EXPECT_EQ(t.pin().pathUser(), path{0x0011});
    const std::size_t sent = t.card->commandCount();
    EXPECT_EQ(raised([&] { t.pin().change(bytesOf("5678")); }), 0xFACE);
    EXPECT_EQ(t.card->commandCount(), sent);
}
