// The Vuvizoduv applet's memory of how the card reached its current object: which SELECT
// commands it keeps, which it forgets, and which commands make the way unknown.
#include <gtest/gtest.h>

#include "appcry/vuvizoduv_selection.h"
#include "support/hex.h"
#include "support/scripted_sender.h"

using namespace libapdu;
using namespace testing_support;

namespace {

// The kept selects use class 80 and P2 0C, with P1 08 by path, 04 by name and 00 by FID; APPLET is
// a class-00 select by name.
const char* const BY_PATH = "80 A4 08 0C 04 30 00 30 01 00";
const char* const BY_NAME = "80 A4 04 0C 03 41 42 43 00";
const char* const BY_FID = "80 A4 00 0C 02 00 42 00";
const char* const MASTER_FILE = "80 A4 00 0C 02 3F 00 00";
const char* const APPLET = "00 A4 04 00 03 A0 00 01";

// Turns the kept commands into hex text so the tests can compare them with the constants above.
std::vector<std::string> trail(const CVuvizoduvSelection& s) {
    std::vector<std::string> out;
    for (const bytes& c : s.trail()) out.push_back(toHex(c));
    return out;
}

struct Selection {
    ScriptedSender card;
    CVuvizoduvSelection selection{&card};
    // out starts at 258 bytes; the equality check shows that send leaves it holding exactly the
    // card's answer.
    void run(const char* command, const char* answer) {
        card.expect(command, answer);
        bytes out(258, 0);
        selection.send(hex(command), out);
        EXPECT_EQ(out, hex(answer)) << "the answer passes unchanged";
    }
};

}  // namespace

// Warning answers 62 00 and 61 10 count as success. A select by path, by name or of the master
// file starts a new trail, while a select by FID extends one only if a trail already exists.
TEST(VuvizoduvSelection, KeepsTheWayToTheCurrentObject) {
    Selection s;
    EXPECT_TRUE(s.selection.trail().empty());
    s.run(BY_FID, "90 00");
    EXPECT_TRUE(s.selection.trail().empty()) << "relative to an unknown directory";
    s.run(BY_PATH, "62 00 90 00");
    s.run(BY_FID, "61 10");
    EXPECT_EQ(trail(s.selection), (std::vector<std::string>{BY_PATH, BY_FID}));
    s.run(BY_FID, "6A 82");
    s.run("80 48 00 00 00", "90 00");
    EXPECT_EQ(trail(s.selection), (std::vector<std::string>{BY_PATH, BY_FID}))
        << "a refused select and other commands change nothing";
    s.run(BY_NAME, "90 00");
    EXPECT_EQ(trail(s.selection), std::vector<std::string>{BY_NAME});
    s.run(MASTER_FILE, "90 00");
    EXPECT_EQ(trail(s.selection), std::vector<std::string>{MASTER_FILE});
}

TEST(VuvizoduvSelection, ForgetsWhatItCannotRepeat) {
    // A class-00 select, the command 00 E4 00 00 and a P1 02 select each empty the trail.
    for (const char* command : {APPLET, "00 E4 00 00", "80 A4 02 0C 02 00 42 00"}) {
        Selection s;
        s.run(BY_PATH, "90 00");
        s.run(command, "90 00");
        EXPECT_TRUE(s.selection.trail().empty()) << command;
    }
    // A long way of FIDs is not followed.
    Selection s;
    s.run(BY_PATH, "90 00");
    for (int i = 0; i < 7; ++i) s.run(BY_FID, "90 00");
    // The path plus seven FIDs make 8 entries; the ninth select empties the trail instead of
    // growing it.
    EXPECT_EQ(s.selection.trail().size(), 8u);
    s.run(BY_FID, "90 00");
    EXPECT_TRUE(s.selection.trail().empty());
}

TEST(VuvizoduvSelection, PassesTheRestToTheCard) {
    ScriptedSender card;
    card.withAtr("3B 00");
    CVuvizoduvSelection selection(&card);
    // The ATR and the card pointer come straight from the wrapped sender.
    EXPECT_EQ(selection.atr(), hex("3B 00"));
    EXPECT_EQ(selection.card(), &card);
}
