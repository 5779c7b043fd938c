// The Gost2 facets on the simulated Gost2 card: containers stored and read back by a new
// applet, long directories listed page by page, the information records, the PIN's
// tries, the label and the session commands.
#include <gtest/gtest.h>

#include <memory>

#include "applet_gost2.h"
#include "appinfo/info_gost2.h"
#include "cards/applet_gost2.h"
#include "cards/card_factory.h"
#include "libapdu.helper.h"
#include "support/container_files.h"
#include "support/hex.h"
#include "support/pin_tries.h"
#include "support/raised.h"

using namespace libapdu;
using simcards::Gost2Applet;
using simcards::SimulatedCard;
using namespace testing_support;

namespace {

// Each test logs in with this PIN on a freshly made simulated card.
const bytes USER_PIN = hex("31 32 33 34 35 36");
// The container directory 00C1 sits under E00E/0B00, and its files are addressed by fileIn or the
// storeFile and readFile helpers.
const path CONTAINER = {0xE00E, 0x0B00, 0x00C1};

using Gost2Opening = Opening<CAppletGost2>;

// The card is made by the factory and owned here. applet() reaches the simulated applet so that
// tests can change its behaviour and compare with its state.
struct Gost2Card {
    std::unique_ptr<SimulatedCard> card = simcards::makeCard("Gost2");
    Gost2Applet& applet() { return *card->applet<Gost2Applet>(); }
};

}  // namespace

// Files are written in one opening and read back by a new applet in a second opening, so nothing
// cached by the first can account for the results.
TEST(Gost2Card, ContainersComeBackOnTheNextOpening) {
    Gost2Card g;
    const bytes header = pattern(2048, 1), secret = pattern(80, 2);
    {
        Gost2Opening o(*g.card);
        o.login(USER_PIN);
        o.storeFile(CONTAINER, 0xF003, header, false);
        o.storeFile(CONTAINER, 0xF002, secret, true);
        o.pin().logout();
    }
    Gost2Opening o(*g.card);
    o.fs().select({0xE00E, 0x0B00});
    EXPECT_EQ(o.fs().list(2), std::vector<u16>{0x00C1});
    o.fs().select(CONTAINER);
    // The files are listed in the order they were stored: F003 before F002.
    EXPECT_EQ(o.fs().list(1), (std::vector<u16>{0xF003, 0xF002}));
    EXPECT_EQ(o.readFile(CONTAINER, 0xF003), header);
    o.fs().select(fileIn(CONTAINER, 0xF002));
    EXPECT_EQ(o.fs().info().readAccess, 2);
    bytes buffer(80);
    // The file stored with the last flag true reports read access 2, and reading it fails with
    // 0x6900 until the PIN is presented again.
    EXPECT_EQ(raised([&] { o.fs().read(buffer, 0); }), 0x6900);
    o.login(USER_PIN);
    EXPECT_EQ(o.readFile(CONTAINER, 0xF002), secret);
}

TEST(Gost2Card, DirectoriesThatHoldFilesStay) {
    Gost2Card g;
    Gost2Opening o(*g.card);
    o.login(USER_PIN);
    o.storeFile(CONTAINER, 0xF001, pattern(10, 1), false);
    o.fs().select(CONTAINER);
    // The container still holds a file, so removing it fails with 0x6900. FileDeletePath then
    // takes it away so that selecting it fails with 6A 82.
    EXPECT_EQ(raised([&] { o.fs().remove(); }), 0x6900);
    FileDeletePath(o.adapter(), CONTAINER);
    EXPECT_EQ(raised([&] { o.fs().select(CONTAINER); }), 0x6A82);
    o.fs().select({});
    EXPECT_EQ(raised([&] { o.fs().remove(); }), 0x6900);
}

namespace {

// The directory 0D00 made and selected, with `files` files 1000, 1001, ... in it; their FIDs.
std::vector<u16> directoryOfFiles(Gost2Opening& o, std::size_t files) {
    // The empty path selects the master file, so 0D00 is created there and then made current for
    // the file creates.
    o.login(USER_PIN);
    o.fs().select({});
    o.fs().create(0x0D00, CFileInfo(2, 0, 0, 2));
    o.fs().select({0x0D00});
    std::vector<u16> fids;
    for (std::size_t i = 0; i < files; ++i) {
        fids.push_back(static_cast<u16>(0x1000 + i));
        o.fs().create(fids.back(), CFileInfo(1, 4, 0, 2));
    }
    return fids;
}

}  // namespace

TEST(Gost2Card, LongDirectoriesAreListedPageByPage) {
    // The counts sit around the 36-record page: one short, exactly full, one over, two full pages
    // and three pages.
    for (std::size_t files : {35u, 36u, 37u, 72u, 100u}) {
        SCOPED_TRACE(files);
        Gost2Card g;
        Gost2Opening o(*g.card);
        const std::vector<u16> expected = directoryOfFiles(o, files);
        // Adding a directory after the files checks that list(1) keeps only files across pages and
        // list(2) only the directory.
        o.fs().create(0x2000, CFileInfo(2, 0, 0, 2));
        EXPECT_EQ(o.fs().list(1), expected);
        EXPECT_EQ(o.fs().list(2), std::vector<u16>{0x2000});
    }
}

// A card that answers every next page with its first one again: the facet asks once more,
// sees the page end where it asked from, and keeps the first page alone.
TEST(Gost2Card, ACardGoingRoundIsListedOnce) {
    Gost2Card g;
    // Each continuation request is answered with the first page again.
    g.applet().setListGoingRound(true);
    Gost2Opening o(*g.card);
    std::vector<u16> firstPage = directoryOfFiles(o, 40);
    // Only the first page of 36 is expected out of 40 files.
    firstPage.resize(36);
    g.card->clearLog();
    EXPECT_EQ(o.fs().list(1), firstPage);
    // There are two commands after clearing the log: the first LIST and one continuation from
    // 0x1023. The repeated page ends at 1023, so no third LIST follows.
    ASSERT_EQ(g.card->log().size(), 2u);
    EXPECT_EQ(g.card->log()[1].command, hex("80 4C 70 00 02 10 23 00"));
}

TEST(Gost2Card, InformationRecords) {
    Gost2Card g;
    Gost2Opening o(*g.card);
    CInfoGost2& info = dynamic_cast<CInfoGost2&>(*o.applet.info());
    // id and memoryFree are compared against the simulated applet's own values, first in the
    // default form and again after setFormat(0x07).
    EXPECT_EQ(info.id(2), g.applet().tokenId());
    EXPECT_EQ(info.memoryFree(), g.applet().tree().free());
    EXPECT_FALSE(info.isMorvaneSMSupport());
    for (u8 tag : {0x00, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x09, 0x0B})
        EXPECT_EQ(info.get_info(tag).size(), Gost2Applet::recordLength(tag, true)) << int(tag);
    EXPECT_EQ(info.rnd(70).size(), 70u);

    g.applet().setFormat(0x07);
    g.applet().setMorvaneSMSupport(true);
    EXPECT_EQ(info.id(0), g.applet().tokenId());
    EXPECT_EQ(info.memoryFree(), g.applet().tree().free());
    EXPECT_TRUE(info.isMorvaneSMSupport());
    // Both forms carry the PIN state where the PIN facet reads it.
    o.pin().select({});
    EXPECT_EQ(o.pin().info().triesLeft, 3);

    // Slot 2 is written in mode 4, and the first byte read back from the slot is that 04.
    const bytes a(4, 0xA1), c(16, 0xC1), d(64, 0xD1);
    info.setMorvaneSMInfo(a, 2, c, d, 4);
    EXPECT_EQ(info.getMorvaneSMInfo(2), g.applet().smInfo(2));
    EXPECT_EQ(info.getMorvaneSMInfo(2)[0], 0x04);
}

TEST(Gost2Card, PinTriesUntilBlocked) {
    Gost2Card g;
    Gost2Opening o(*g.card);
    // A wrong PIN is presented until the PIN blocks, using the shared helper.
    testing_support::expectTriesUntilBlocked(o.pin(), USER_PIN, hex("30 30 30 30 30 30"));
}

TEST(Gost2Card, ChangeNeedsTheVerifiedPin) {
    Gost2Card g;
    const bytes newPin = hex("37 37 37 37 37 37 37");
    Gost2Opening o(*g.card);
    o.pin().select({});
    // Changing the PIN before it is verified fails with 0x6283.
    EXPECT_EQ(raised([&] { o.pin().change(newPin); }), 0x6283);
    o.login(USER_PIN);
    o.pin().change(newPin);
    o.pin().logout();
    // After the change the old PIN fails with 0x6300 and the new one is accepted.
    EXPECT_EQ(raised([&] { o.login(USER_PIN); }), 0x6300);
    EXPECT_EQ(raised([&] { o.login(newPin); }), NO_ERROR);
    g.applet().setMinPinLength(8);
    o.pin().select({});
    EXPECT_EQ(o.pin().info().minLength, 8);
    // The 7-byte new PIN is shorter than the minimum of 8 now read from the PIN record, so change
    // refuses it with 0x6B00.
    EXPECT_EQ(raised([&] { o.pin().change(newPin); }), 0x6B00);
}

TEST(Gost2Card, LabelAndSession) {
    Gost2Card g;
    Gost2Opening o(*g.card);
    IAppLabel& label = *o.applet.label();
    label.write(hex("54 4F 4B 45 4E"));
    EXPECT_EQ(label.read(), hex("54 4F 4B 45 4E"));

    IAppSession& session = *o.applet.session();
    // Limited, strict and ended sessions set the applet's mode to 03, 01 and 00.
    session.setLimitedSession();
    EXPECT_EQ(g.applet().sessionMode(), 0x03);
    session.setStrictSession(hex("01 02 03"));
    EXPECT_EQ(g.applet().sessionMode(), 0x01);
    session.endSession();
    EXPECT_EQ(g.applet().sessionMode(), 0x00);

    EXPECT_EQ(session.getStatusSM(), 0x02);
    session.setStatusSM(3);
    EXPECT_EQ(g.applet().statusSM(), 0x03);
    session.setStatusSM(0);
    // Once the status has been set to 0, setting 2 fails with 0x6900.
    EXPECT_EQ(raised([&] { session.setStatusSM(2); }), 0x6900);
    EXPECT_EQ(session.startSetMorvaneSM(bytes(64, 0x11), 1).size(), 64u);
    EXPECT_EQ(session.finishSetMorvaneSM(bytes(32, 0x22)).size(), 32u);
}
