// The FIPS mode of a Velt token is the card's make-up: a token told to forget its card keeps
// it. A first question that failed for the moment is asked again when next needed, and the
// select that asks leaves the card selected where the token had it: the command a caller sends
// next (a create in the directory just selected) goes where the caller meant.
#include <gtest/gtest.h>

#include "libapdu.helper.h"
#include "support/raised.h"
#include "velt_on_card.h"

using namespace libapdu;
using velt_card::OnCard;

namespace {

const std::string PIN = simcards::VeltApplet::DEFAULT_USER_PIN;
const path CONTAINER = {0xE00E, 0x0B00, 0xCC01};
const u16 NEW_FILE = 0xF003;
// The question of the mode: the FIPS name file selected.
const char* const FIPS_PROBE = "00 A4 08 00 06 66 66 50 00 00 02";

}  // namespace

TEST(VeltForgetCard, TheModeIsKeptAcrossForgetCard) {
    OnCard t("Velt16");
    EXPECT_FALSE(t.info().isFips());
    t.applet->forgetCard();
    const std::size_t sent = t.card->commandCount();
    EXPECT_FALSE(t.info().isFips());
    EXPECT_EQ(t.card->commandCount(), sent);
}

// The first question of the mode, at the login, fails for the moment: the login fails with it
// and keeps nothing; the next login asks again, and so does everything after it rightly.
TEST(VeltForgetCard, ANewFileGoesWhereTheCallerSelectedWhenTheModeIsAskedAgain) {
    OnCard t("Velt42Fips");
    t.card->failFirst(simcards::startingWith(testing_support::hex(FIPS_PROBE)), 0x6F00);
    EXPECT_EQ(testing_support::raised([&] { t.login(PIN); }), 0x6F00);
    t.login(PIN);
    FileCreatePath(t.adapter(), CONTAINER, CFileInfo(2, 0, 0, 0));
    t.fs().select({0x3F00, 0x6666, 0x5000, 0xE00E, 0x0B00, 0xCC01});
    t.fs().create(NEW_FILE, CFileInfo(1, 64, 0, 0));

    EXPECT_NE(t.velt->files().find({0x6666, 0x5000, 0xE00E, 0x0B00, 0xCC01, NEW_FILE}), nullptr);
    EXPECT_EQ(t.velt->files().find({0x6666, 0x5000, NEW_FILE}), nullptr);
}
