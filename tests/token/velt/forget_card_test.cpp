// A Velt token told to forget its card asks the card for its FIPS mode again when it next
// needs it, and the select that asks leaves the card selected where the token had it: the
// command a caller sends next (a create in the directory just selected) goes where the caller
// meant.
#include <gtest/gtest.h>

#include "libapdu.helper.h"
#include "velt_on_card.h"

using namespace libapdu;
using velt_card::OnCard;

namespace {

const std::string PIN = simcards::VeltApplet::DEFAULT_USER_PIN;
const path CONTAINER = {0xE00E, 0x0B00, 0xCC01};
const u16 NEW_FILE = 0xF003;

}  // namespace

TEST(VeltForgetCard, TheModeIsAskedAgainAfterForgetCard) {
    OnCard t("Velt16");
    EXPECT_FALSE(t.info().isFips());
    // Another party gives the token the FIPS name file; the token keeps what it found.
    t.velt->setFipsNameFile(true);
    const std::size_t sent = t.card->commandCount();
    EXPECT_FALSE(t.info().isFips());
    t.applet->forgetCard();
    EXPECT_EQ(t.card->commandCount(), sent);

    EXPECT_TRUE(t.info().isFips());
    EXPECT_GT(t.card->commandCount(), sent);
}

TEST(VeltForgetCard, ANewFileGoesWhereTheCallerSelectedWhenTheModeIsAskedAgain) {
    OnCard t("Velt42Fips");
    t.login(PIN);
    FileCreatePath(t.adapter(), CONTAINER, CFileInfo(2, 0, 0, 0));
    t.applet->forgetCard();

    // The container by its path from the master file, which needs no FIPS mode; then a caller
    // that asks the mode before it creates.
    const path fromMf = {0x3F00, 0x6666, 0x5000, 0xE00E, 0x0B00, 0xCC01};
    t.fs().select(fromMf);
    EXPECT_TRUE(t.info().isFips());
    t.fs().create(NEW_FILE, CFileInfo(1, 64, 0, 0));

    EXPECT_NE(t.velt->files().find({0x6666, 0x5000, 0xE00E, 0x0B00, 0xCC01, NEW_FILE}), nullptr);
    EXPECT_EQ(t.velt->files().find({0x6666, 0x5000, NEW_FILE}), nullptr);
}
