// A Java or Minsa token told to forget its card reads the FIPS flag file again when it is next
// asked, and that read leaves the card selected where the token had it: the command a caller
// sends next (the create of a new container file) goes where the caller meant.
#include <gtest/gtest.h>

#include "cards/applet_java_family.h"
#include "java_test_support.h"
#include "libapdu.helper.h"

using namespace libapdu;
using javatest::OpenToken;

namespace {

// On the card, below 3F00.
const path FLAG_FILE = {0x6666, 0x5000, 0x000A};
const path APPLICATION_ON_CARD = {0x6666, 0x5000};
const path CONTAINER = {0xE00E, 0x0B00, 0x0012};
const u16 NEW_FILE = 0xF003;

path onCard(path below) {
    below.insert(below.begin(), APPLICATION_ON_CARD.begin(), APPLICATION_ON_CARD.end());
    return below;
}

class JavaMinsaForgetCard : public ::testing::TestWithParam<javatest::SimFamily> {
protected:
    void SetUp() override { m_open = javatest::openCard(GetParam().card, GetParam().appletId); }

    IToken& token() { return *m_open.token; }
    simcards::SimulatedCard& card() { return *m_open.card; }
    simcards::JavaFamilyApplet& applet() {
        return *card().applet<simcards::JavaFamilyApplet>();
    }

    OpenToken m_open;
};

INSTANTIATE_TEST_SUITE_P(Families, JavaMinsaForgetCard,
                         ::testing::Values(javatest::JAVA_CARD, javatest::JAVA_FIPS_CARD,
                                           javatest::MINSA_CARD, javatest::MINSA_FIPS_CARD),
                         [](const auto& info) { return javatest::nameOf(info.param); });

}  // namespace

TEST_P(JavaMinsaForgetCard, TheFlagIsReadAgainAfterForgetCard) {
    const bool fips = GetParam().fips;
    EXPECT_EQ(token().info()->isFips(), fips);
    // Another party turns the flag round; the token keeps what it read.
    applet().files().find(FLAG_FILE)->data[1] = fips ? 0x00 : 0x01;
    const std::size_t sent = card().commandCount();
    EXPECT_EQ(token().info()->isFips(), fips);
    token().forgetCard();
    EXPECT_EQ(card().commandCount(), sent);

    EXPECT_EQ(token().info()->isFips(), !fips);
    EXPECT_GT(card().commandCount(), sent);
}

// As the bridge stores a new file: the container selected, then the file's access bytes from
// the user PIN's path (whose first use asks the FIPS mode), then the create.
TEST_P(JavaMinsaForgetCard, ANewFileGoesWhereTheCallerSelectedWhenTheFlagIsReadAgain) {
    const CAdapter adapter = TokenToAdapter(&token());
    FileCreatePath(adapter, CONTAINER, CFileInfo(2, 0, 0, 0));
    token().forgetCard();

    token().fs()->select(CONTAINER);
    token().fs()->create(NEW_FILE, FileMakeFileInfo(adapter, 64, false));
    path made = CONTAINER;
    made.push_back(NEW_FILE);
    EXPECT_NE(applet().files().find(onCard(made)), nullptr);
    EXPECT_EQ(applet().files().find(onCard({NEW_FILE})), nullptr);
}
