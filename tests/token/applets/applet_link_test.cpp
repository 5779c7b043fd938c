// An applet's own commands take the one way to the card its facets take: the transport, then
// the applet's status-word facet, and 0xFACE where there is no transport.
#include <gtest/gtest.h>

#include "applet_gost.h"
#include "applet_gost2.h"
#include "support/raised.h"
#include "support/scripted_sender.h"

using namespace libapdu;
using namespace testing_support;

namespace {

TEST(AppletLink, StartUpCommandsOfAnAppletWithoutTransportAnswerFace) {
    CAppletGost gost(nullptr);
    EXPECT_EQ(raised([&] { gost.init(); }), 0xFACE);
    EXPECT_EQ(raised([&] { gost.selectTokenApp(); }), 0xFACE);
    CAppletGost2 gost2(nullptr);
    EXPECT_EQ(raised([&] { gost2.init(); }), 0xFACE);
}

TEST(AppletLink, StartUpAnswersAreJudgedByTheFamilysStatusWords) {
    // Gost2 accepts only 90 00; a 61 xx that other families take as success is refused.
    ScriptedSender sender;
    sender.expect("80 38 20 00 00", "61 10");
    CAppletGost2 gost2(&sender);
    EXPECT_NE(raised([&] { gost2.init(); }), NO_ERROR);
}

}  // namespace
