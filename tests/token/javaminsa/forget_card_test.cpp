// The FIPS flag of a Java or Minsa token is the card's make-up: a token told to forget its card
// keeps it. A first reading that failed for the moment is read again when next asked, and that
// read leaves the card selected where the token had it: the command a caller sends next (the
// create of a new container file) goes where the caller meant.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "cards/applet_java_family.h"
#include "cards/card_factory.h"
#include "java_test_support.h"
#include "libapdu.helper.h"
#include "support/borrowed_card.h"
#include "support/raised.h"

using namespace libapdu;
using javatest::OpenToken;

namespace {

// On the card, below 3F00.
const path APPLICATION_ON_CARD = {0x6666, 0x5000};
const path CONTAINER = {0xE00E, 0x0B00, 0x0012};
const u16 NEW_FILE = 0xF003;

path onCardPath(path below) {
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

TEST_P(JavaMinsaForgetCard, TheFlagIsKeptAcrossForgetCard) {
    const bool fips = GetParam().fips;
    EXPECT_EQ(token().info()->isFips(), fips);
    token().forgetCard();
    const std::size_t sent = card().commandCount();
    EXPECT_EQ(token().info()->isFips(), fips);
    EXPECT_EQ(card().commandCount(), sent);
}

// The SELECT of the flag file by its path, whichever family's instruction carries it.
bool selectsFlagFile(const bytes& command) {
    const bytes lengthAndPath = {0x06, 0x66, 0x66, 0x50, 0x00, 0x00, 0x0A};
    return command.size() > 4 && std::search(command.begin() + 4, command.end(),
                                             lengthAndPath.begin(),
                                             lengthAndPath.end()) != command.end();
}

// As the bridge stores a new file: the container selected, then the file's access bytes from
// the user PIN's path (whose first use asks the FIPS mode), then the create. The token's first
// reading of the flag failed for the moment, so the next question reads it again.
TEST_P(JavaMinsaForgetCard, ANewFileGoesWhereTheCallerSelectedWhenTheFlagIsReadAgain) {
    std::unique_ptr<simcards::SimulatedCard> fresh = simcards::makeCard(GetParam().card);
    fresh->failFirst(selectsFlagFile, 0x6F00);
    // Opened as the bridge opens it, its applet selected and nothing more.
    std::unique_ptr<ISender> sender(new testing_support::BorrowedCard(*fresh));
    std::unique_ptr<IToken> token = IToken::create(sender);
    token->switchToApplet(GetParam().appletId);
    EXPECT_EQ(testing_support::raised([&] { token->info()->isFips(); }), 0x6F00);

    const CAdapter adapter = TokenToAdapter(token.get());
    FileCreatePath(adapter, CONTAINER, CFileInfo(2, 0, 0, 0));
    token->fs()->select(CONTAINER);
    token->fs()->create(NEW_FILE, FileMakeFileInfo(adapter, 64, false));
    EXPECT_EQ(token->info()->isFips(), GetParam().fips);

    simcards::JavaFamilyApplet& onCard = *fresh->applet<simcards::JavaFamilyApplet>();
    path made = CONTAINER;
    made.push_back(NEW_FILE);
    EXPECT_NE(onCard.files().find(onCardPath(made)), nullptr);
    EXPECT_EQ(onCard.files().find(onCardPath({NEW_FILE})), nullptr);
}
