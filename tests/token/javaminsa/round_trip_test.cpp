// Java and Minsa tokens on their stateful simulated cards, plain and FIPS: containers made,
// written, read back after the token was opened again, PINs changed, blocked and unblocked.
#include <gtest/gtest.h>

#include "cards/applet_java.h"
#include "cards/applet_java_keys.h"
#include "cards/applet_minsa.h"
#include "java_test_support.h"
#include "libapdu.helper.h"
#include "support/hex.h"
#include "support/raised.h"

using namespace libapdu;
using javatest::OpenToken;
using namespace testing_support;

namespace {

// The applet's default user PIN, which every fresh simulated card accepts.
const std::string USER_PIN = simcards::JavaFamilyApplet::DEFAULT_USER_PIN;
const path CONTAINER = {0xE00E, 0x0B00, 0x0012};

// Byte i is i*13+seed modulo 256; for example, i=20 with seed 7 gives 267, which wraps to 11.
bytes pattern(std::size_t n, u8 seed) {
    bytes out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<u8>(i * 13 + seed);
    return out;
}

// p is taken by value, so the caller's path is left unchanged.
path below(path p, u16 fid) {
    p.push_back(fid);
    return p;
}

class JavaMinsaRoundTrip : public ::testing::TestWithParam<javatest::SimFamily> {
protected:
    // Each test gets a new card, so PIN tries and files never carry over between tests.
    void SetUp() override { m_open = javatest::openCard(GetParam().card, GetParam().appletId); }

    IToken& token() { return *m_open.token; }
    simcards::SimulatedCard& card() { return *m_open.card; }
    simcards::JavaFamilyApplet& applet() {
        return *card().applet<simcards::JavaFamilyApplet>();
    }

    // Selects the user PIN on every call, then returns the raised status, or NO_ERROR if nothing
    // was raised.
    int login(IToken& t, const std::string& pin) {
        return raised([&] {
            t.pin()->select(t.pin()->pathUser());
            t.pin()->login(bytesOf(pin));
        });
    }
    int login(const std::string& pin) { return login(token(), pin); }

    // Builds a new token on the same card; the card's files, PINs and tries remain, but host state
    // such as the login does not.
    void reopen() { m_open.token = javatest::reopen(card(), GetParam().appletId); }

    // The container folder and one file in it, as the bridge makes them after a login.
    void makeContainerFile(u16 fid, u16 size, bool isPrivate) {
        // ASSERT_EQ only returns from this helper on failure, so the calling test goes on unless
        // it checks.
        ASSERT_EQ(login(USER_PIN), NO_ERROR);
        const CAdapter adapter = TokenToAdapter(&token());
        FileCreatePath(adapter, CONTAINER, FileMakeDirInfo(adapter));
        token().fs()->select(CONTAINER);
        token().fs()->create(fid, FileMakeFileInfo(adapter, size, isPrivate));
    }

    OpenToken m_open;
};

INSTANTIATE_TEST_SUITE_P(Families, JavaMinsaRoundTrip,
                         ::testing::Values(javatest::JAVA_CARD, javatest::JAVA_FIPS_CARD,
                                           javatest::MINSA_CARD, javatest::MINSA_FIPS_CARD),
                         [](const auto& info) { return javatest::nameOf(info.param); });

TEST_P(JavaMinsaRoundTrip, TheFlagFileDecidesTheModeOnce) {
    EXPECT_EQ(token().info()->isFips(), GetParam().fips);
    const std::size_t exchanges = card().log().size();
    EXPECT_EQ(token().info()->isFips(), GetParam().fips);
    EXPECT_EQ(card().log().size(), exchanges);
    EXPECT_EQ(token().pin()->pathUser(), path{0x0011});
}

TEST_P(JavaMinsaRoundTrip, ContainerFilesSurviveReopening) {
    makeContainerFile(0xF001, 600, true);
    // F002 is created wherever the filesystem still stands, which is CONTAINER after
    // makeContainerFile, as the listing below expects.
    token().fs()->create(0xF002, FileMakeFileInfo(TokenToAdapter(&token()), 10, false));
    const bytes content = pattern(600, 7);
    token().fs()->select(below(CONTAINER, 0xF001));
    token().fs()->write(content, 0);

    reopen();
    ASSERT_EQ(login(USER_PIN), NO_ERROR);
    token().fs()->select({0xE00E, 0x0B00});
    EXPECT_EQ(token().fs()->list(2), std::vector<u16>{0x0012});
    token().fs()->select(CONTAINER);
    EXPECT_EQ(token().fs()->list(1), (std::vector<u16>{0xF001, 0xF002}));
    token().fs()->select(below(CONTAINER, 0xF001));
    const CFileInfo info = token().fs()->info();
    EXPECT_EQ(info.type, 1);
    EXPECT_EQ(info.size, 600);
    // Private files get access 0x11, the same reference as the user PIN path.
    EXPECT_EQ(info.readAccess, 0x11);
    EXPECT_EQ(info.writeAccess, 0x11);
    EXPECT_EQ(FileRead(TokenToAdapter(&token())), content);

    FileDeletePath(TokenToAdapter(&token()), CONTAINER);
    token().fs()->select({0xE00E, 0x0B00});
    EXPECT_TRUE(token().fs()->list(2).empty());
    // Deleting CONTAINER removes it and its files, so selecting it afterward gives 0x6A82.
    EXPECT_EQ(raised([&] { token().fs()->select(CONTAINER); }), 0x6A82);
}

TEST_P(JavaMinsaRoundTrip, ProtectedFilesNeedTheLogin) {
    makeContainerFile(0xF001, 8, true);

    reopen();
    token().fs()->select(below(CONTAINER, 0xF001));
    bytes buffer(8);
    // On the reopened token nobody is logged in, so the read is refused with 0x6900 until the
    // login below.
    EXPECT_EQ(raised([&] { token().fs()->read(buffer, 0); }), 0x6900);
    ASSERT_EQ(login(USER_PIN), NO_ERROR);
    token().fs()->select(below(CONTAINER, 0xF001));
    EXPECT_EQ(raised([&] { token().fs()->read(buffer, 0); }), NO_ERROR);
}

TEST_P(JavaMinsaRoundTrip, ChangedPinHoldsAfterReopening) {
    ASSERT_EQ(login(USER_PIN), NO_ERROR);
    // Counts markers on the card before the change; change must add exactly one.
    const std::size_t markers = applet().markers();
    token().pin()->select(token().pin()->pathUser());
    token().pin()->change(bytesOf("5678"));
    EXPECT_EQ(applet().markers(), markers + 1);

    // The card holds the new PIN's keys as OpenSSL derives them: slot 3 on a plain card,
    // slots 0 to 4 in references 11 to 15 on a FIPS card.
    const bytes salt = applet().salt();
    if (GetParam().fips) {
        for (u8 i = 0; i < 5; ++i)
            EXPECT_EQ(applet().pin(static_cast<u8>(0x11 + i))->key,
                      simcards::javaCardKey(bytesOf("5678"), salt, i));
    } else {
        EXPECT_EQ(applet().pin(0x11)->key, simcards::javaCardKey(bytesOf("5678"), salt, 3));
    }

    reopen();
    // After reopening, the old PIN fails with 0x6300, which costs a try; the new PIN's success
    // resets triesLeft to 5.
    EXPECT_EQ(login(USER_PIN), 0x6300);
    EXPECT_EQ(login("5678"), NO_ERROR);
    EXPECT_EQ(token().pin()->info().verifyState, 0xFF);
    EXPECT_EQ(token().pin()->info().triesLeft, 5);
}

TEST_P(JavaMinsaRoundTrip, WrongPinsBlockThePin) {
    // Five wrong PINs each return 0x6300; the sixth and even the right PIN then give 0x6983.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(login("0000"), 0x6300) << i;
    EXPECT_EQ(login("0000"), 0x6983);
    EXPECT_EQ(login(USER_PIN), 0x6983);
    token().pin()->select(token().pin()->pathUser());
    EXPECT_EQ(token().pin()->info().triesLeft, 0);
}

TEST_P(JavaMinsaRoundTrip, LogoutEndsTheHostSession) {
    ASSERT_EQ(login(USER_PIN), NO_ERROR);
    token().pin()->logout();
    EXPECT_EQ(token().pin()->info().verifyState, 0);
    // Logout clears only the PIN state; the token keeps its sender.
    EXPECT_EQ(raised([&] { token().sender(); }), NO_ERROR);
}

TEST_P(JavaMinsaRoundTrip, TokenInformation) {
    EXPECT_EQ(token().info()->id(2), testing_support::hex("4A 41 56 41 00 00 12 34"));
    EXPECT_EQ(token().info()->version(0), testing_support::hex("01 05"));
    EXPECT_EQ(token().info()->color(), 3);
    EXPECT_EQ(token().info()->value(1), testing_support::hex("20 24 03 15"));
    EXPECT_EQ(token().info()->memoryTotal(), 32768u);
    const u32 before = token().info()->memoryFree();
    ASSERT_EQ(login(USER_PIN), NO_ERROR);
    token().fs()->select({});
    token().fs()->create(0x0100, CFileInfo(1, 1000, 0, 0x11));
    // A 1000-byte file must lower free memory by exactly 1000.
    EXPECT_EQ(token().info()->memoryFree(), before - 1000);
    EXPECT_EQ(token().info()->rnd(70).size(), 70u);
}

// A directory below the application directory, made on the card with `files` empty files.
std::vector<u16> directoryOfFiles(simcards::JavaFamilyApplet& applet, u16 directory,
                                  std::size_t files) {
    // Builds files straight into the card's tree under 6666/5000, skipping the token, so the
    // listing is the only token traffic under test.
    simcards::JavaFileTree& tree = applet.files();
    simcards::JavaCardFile& made =
        tree.add(*tree.find({0x6666, 0x5000}), directory, true, 0, bytes(5, 0x00));
    std::vector<u16> fids;
    for (std::size_t i = 0; i < files; ++i) {
        // FIDs run from 0x1000 upward, so 250 files end at 0x10F9.
        fids.push_back(static_cast<u16>(0x1000 + i));
        tree.add(made, fids.back(), false, 0, bytes(5, 0x00));
    }
    return fids;
}

// LIST is 80 01 on a Java card, 80 0D on a Minsa card.
std::size_t listCommands(const simcards::SimulatedCard& card) {
    std::size_t n = 0;
    for (const auto& e : card.log()) {
        const bytes& c = e.command;
        // The size check skips commands too short to carry a class and instruction.
        if (c.size() > 2 && c[0] == 0x80 && (c[1] == 0x01 || c[1] == 0x0D)) ++n;
    }
    return n;
}

// A LIST page names at most 100 FIDs: longer directories come in pages, the last one without
// the card's "more" flag.
TEST_P(JavaMinsaRoundTrip, LongDirectoriesAreListedPageByPage) {
    for (std::size_t files : {99u, 100u, 101u, 250u}) {
        SCOPED_TRACE(files);
        // Each size gets its own directory, for example 0xC063 for 99 files, so earlier iterations
        // do not add to the listing.
        const u16 directory = static_cast<u16>(0xC000 + files);
        const std::vector<u16> fids = directoryOfFiles(applet(), directory, files);
        token().fs()->select({directory});
        // The log is cleared after the select, so only the LIST commands are counted.
        card().clearLog();
        EXPECT_EQ(token().fs()->list(1), fids);
        // (files+99)/100 gives 1 for 99 and 100 files, 2 for 101, and 3 for 250.
        EXPECT_EQ(listCommands(card()), (files + 99) / 100);
    }
}

// A card that answers every later page with its first one: the facet asks once more, sees
// the same page and keeps it once.
TEST_P(JavaMinsaRoundTrip, ACardGoingRoundIsListedOnce) {
    std::vector<u16> firstPage = directoryOfFiles(applet(), 0xC000, 150);
    // The card holds 150 files, but only its first 100-FID page is ever returned.
    firstPage.resize(100);
    applet().setListGoingRound(true);
    token().fs()->select({0xC000});
    card().clearLog();
    EXPECT_EQ(token().fs()->list(1), firstPage);
    // A second LIST that returns the same page ends the listing, so exactly two commands are sent.
    EXPECT_EQ(listCommands(card()), 2u);
}

}  // namespace

TEST(JavaRoundTrip, TheAdministratorUnblocksTheUserPin) {
    OpenToken open = javatest::openCard("Java", 0x2001);
    IToken& token = *open.token;
    auto userLogin = [&](const char* pin) {
        return raised([&] {
            token.pin()->select(token.pin()->pathUser());
            token.pin()->login(bytesOf(pin));
        });
    };
    // Five wrong PINs use up the tries, and the sixth login reports the PIN as blocked.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(userLogin("0000"), 0x6300);
    EXPECT_EQ(userLogin("0000"), 0x6983);
    // Without the administrator's login the card refuses.
    EXPECT_EQ(raised([&] { token.pin()->unblock(bytesOf("2468")); }), 0x6900);
    token.pin()->select(token.pin()->pathAdmin());
    ASSERT_EQ(raised([&] { token.pin()->login(bytesOf(simcards::JavaFamilyApplet::DEFAULT_ADMIN_PIN)); }),
              NO_ERROR);
    token.pin()->unblock(bytesOf("2468"));
    // After the unblock the old default PIN is refused with 0x6300, and the new PIN logs in.
    EXPECT_EQ(userLogin(USER_PIN.c_str()), 0x6300);
    EXPECT_EQ(userLogin("2468"), NO_ERROR);
}

TEST(MinsaRoundTrip, TheAdministratorLogsInBesideTheUser) {
    OpenToken open = javatest::openCard("Minsa", 0x2204);
    IToken& token = *open.token;
    token.pin()->select(token.pin()->pathAdmin());
    // A wrong admin PIN returns 0x6300, and the correct one then logs in.
    EXPECT_EQ(raised([&] { token.pin()->login(bytesOf("00000000")); }), 0x6300);
    EXPECT_EQ(raised([&] { token.pin()->login(bytesOf(simcards::JavaFamilyApplet::DEFAULT_ADMIN_PIN)); }),
              NO_ERROR);
    EXPECT_EQ(token.pin()->info().verifyState, 0xFF);
    // Even with the admin logged in, Minsa refuses to unblock with 0xFACE.
    EXPECT_EQ(raised([&] { token.pin()->unblock(bytesOf("2468")); }), 0xFACE);
}
