/*
 * Checks the simulated card's routing and fault machinery using small test applets. A SELECT by
 * AID moves the current applet, or clears it on an unknown AID or a refusal. Commands go to the
 * current applet's handlers, which are keyed by class and instruction, each applet keeping its own
 * state. The card logs each exchange and counts commands, and these counts number the injected
 * failures, lost answers and transport exceptions. A native applet, when one is set, takes over
 * whenever no other applet is selected.
 */
#include <gtest/gtest.h>

#include <type_traits>

#include "cards/simulated_card.h"
#include "support/hex.h"

using namespace simcards;
using namespace testing_support;

namespace {

// Counts the commands it receives, so a test sees which applet got a command and that
// each applet keeps its own state.
class CountingApplet : public SimulatedApplet {
public:
    // Three handlers show the matching rules. INS 01 answers only under class 80, INS 02 under any
    // class and echoes the class byte, and INS 03 under class 00 echoes its data. The counter is
    // one byte, answered after each increment.
    explicit CountingApplet(libapdu::bytes aid) : SimulatedApplet(std::move(aid)) {
        on(0x80, 0x01, [this](const Command&) { return ok({++m_count}); });
        onAnyClass(0x02, [](const Command& c) { return ok({c.cla}); });
        on(0x00, 0x03, [](const Command& c) { return ok(c.data); });
    }
    libapdu::u8 count() const { return m_count; }

private:
    libapdu::u8 m_count = 0;
};

// Accepts a SELECT only when it carries an Le.
class PickyApplet : public SimulatedApplet {
public:
    PickyApplet() : SimulatedApplet(hex("D2 00 00 00 03")) {}
    // Refuses with 6A86 whenever the SELECT carries no Le.
    Response select(const Command& c) override { return c.hasLe ? ok() : status(0x6A86); }
};

const char* const SELECT_A = "00 A4 04 00 05 D2 00 00 00 01";
const char* const SELECT_B = "00 A4 04 00 05 D2 00 00 00 02";
const char* const COUNT = "80 01 00 00 00";

class SimulatedCardTest : public ::testing::Test {
protected:
    // `addApplet` returns a reference to the base class, so the two counting applets are cast back
    // to reach `count()`. The third applet is the picky one, with AID ...03.
    SimulatedCardTest() : card(hex("3B 02 14 50")) {
        a = static_cast<CountingApplet*>(
            &card.addApplet(std::make_unique<CountingApplet>(hex("D2 00 00 00 01"))));
        b = static_cast<CountingApplet*>(
            &card.addApplet(std::make_unique<CountingApplet>(hex("D2 00 00 00 02"))));
        card.addApplet(std::make_unique<PickyApplet>());
    }

    std::string exchange(const std::string& command) {
        libapdu::bytes answer(258, 0x00);
        card.send(hex(command), answer);
        return toHex(answer);
    }

    SimulatedCard card;
    CountingApplet* a = nullptr;
    CountingApplet* b = nullptr;
};

}  // namespace

// Switching to B and back leaves A's counter at 2, so its next count is 3.
TEST_F(SimulatedCardTest, CommandsGoToTheSelectedAppletAndEachKeepsItsState) {
    EXPECT_EQ(exchange(SELECT_A), "90 00");
    EXPECT_EQ(card.current(), a);
    EXPECT_EQ(exchange(COUNT), "01 90 00");
    EXPECT_EQ(exchange(COUNT), "02 90 00");
    EXPECT_EQ(exchange(SELECT_B), "90 00");
    EXPECT_EQ(exchange(COUNT), "01 90 00");
    EXPECT_EQ(exchange(SELECT_A), "90 00");
    EXPECT_EQ(exchange(COUNT), "03 90 00");
    EXPECT_EQ(a->count(), 3);
    EXPECT_EQ(b->count(), 1);
}

TEST_F(SimulatedCardTest, SelectWithLeSelectsToo) {
    EXPECT_EQ(exchange("00 A4 04 00 05 D2 00 00 00 02 00"), "90 00");
    EXPECT_EQ(card.current(), b);
}

// With nothing selected, every command that is not a SELECT answers 6D00.
TEST_F(SimulatedCardTest, NothingIsSelectedAtFirst) {
    EXPECT_EQ(card.current(), nullptr);
    EXPECT_EQ(exchange(COUNT), "6D 00");
}

// The unknown AID also ends A's selection, so the following COUNT reaches no applet and A's
// counter stays at 0.
TEST_F(SimulatedCardTest, UnknownAidAnswers6A82AndEndsTheSelection) {
    exchange(SELECT_A);
    EXPECT_EQ(exchange("00 A4 04 00 05 D2 00 00 00 09"), "6A 82");
    EXPECT_EQ(card.current(), nullptr);
    EXPECT_EQ(exchange(COUNT), "6D 00");
    EXPECT_EQ(a->count(), 0);
    // A prefix of a known AID is no match either.
    EXPECT_EQ(exchange("00 A4 04 00 04 D2 00 00 00"), "6A 82");
}

// The applet's own refusal deselects A too. The retry with Le is accepted and selects the picky
// applet.
TEST_F(SimulatedCardTest, ARefusedSelectLeavesNoAppletSelected) {
    exchange(SELECT_A);
    EXPECT_EQ(exchange("00 A4 04 00 05 D2 00 00 00 03"), "6A 86");
    EXPECT_EQ(card.current(), nullptr);
    EXPECT_EQ(exchange("00 A4 04 00 05 D2 00 00 00 03 00"), "90 00");
    EXPECT_NE(card.current(), nullptr);
}

// The table shows a class-bound INS (01), an any-class INS (02), data echo (03), an unknown INS,
// and two malformed lengths that are refused with 67 00.
TEST_F(SimulatedCardTest, DispatchByClassAndInstruction) {
    exchange(SELECT_A);
    struct Case {
        const char* command;
        const char* answer;
    } cases[] = {
        {"80 01 00 00 00", "01 90 00"},
        {"00 01 00 00 00", "6E 00"},  // INS known under another class only
        {"00 02 00 00 00", "00 90 00"},
        {"84 02 00 00 00", "84 90 00"},
        {"00 03 00 00 02 AB CD", "AB CD 90 00"},
        {"00 04 00 00 00", "6D 00"},
        // Lc beyond the end of the command, and a command too short for its header.
        {"00 03 00 00 05 AB CD", "67 00"},
        {"00 03 00", "67 00"},
    };
    for (const Case& c : cases) EXPECT_EQ(exchange(c.command), c.answer) << c.command;
}

// The answer buffer is resized to the answer in both directions: 258 bytes shrink to 2, and an
// empty buffer grows to 5.
TEST_F(SimulatedCardTest, SendReplacesTheWholeAnswerBuffer) {
    libapdu::bytes answer(258, 0xEE);
    card.send(hex(SELECT_A), answer);
    EXPECT_EQ(answer, hex("90 00"));
    libapdu::bytes small;
    card.send(hex("00 03 00 00 03 01 02 03"), small);
    EXPECT_EQ(small, hex("01 02 03 90 00"));
}

// The native applet answers when nothing is selected. A failed SELECT falls back to it rather than
// to null, and its counter continues at 2, so it keeps its state across the other applet's
// selection.
TEST(SimulatedCardNative, NativeCommandSetStaysInEffectWithoutASelectedApplet) {
    SimulatedCard card(hex("3B 00"));
    card.addApplet(std::make_unique<CountingApplet>(hex("D2 00 00 00 01")));
    auto& native = card.setNativeApplet(std::make_unique<CountingApplet>(libapdu::bytes{}));
    libapdu::bytes answer;
    card.send(hex(COUNT), answer);
    EXPECT_EQ(answer, hex("01 90 00"));
    card.send(hex(SELECT_A), answer);
    EXPECT_EQ(card.current()->aid(), hex("D2 00 00 00 01"));
    card.send(hex("00 A4 04 00 02 D2 99"), answer);
    EXPECT_EQ(answer, hex("6A 82"));
    EXPECT_EQ(card.current(), &native);
    card.send(hex(COUNT), answer);
    EXPECT_EQ(answer, hex("02 90 00"));
}

// Clearing the log does not reset `commandCount`. After three logged commands, the SELECT is
// command 4, COUNT is 5 and answers 02 because A had counted once, and the throw comes at 6.
TEST_F(SimulatedCardTest, LogHoldsEveryExchangeInOrder) {
    exchange(SELECT_A);
    exchange(COUNT);
    exchange("00 A4 04 00 01 01");
    ASSERT_EQ(card.log().size(), 3u);
    EXPECT_EQ(card.log()[0].command, hex(SELECT_A));
    EXPECT_EQ(card.log()[0].answer, hex("90 00"));
    EXPECT_EQ(card.log()[1].command, hex(COUNT));
    EXPECT_EQ(card.log()[1].answer, hex("01 90 00"));
    EXPECT_EQ(card.log()[2].answer, hex("6A 82"));
    EXPECT_FALSE(card.log()[2].threw);

    card.clearLog();
    EXPECT_TRUE(card.log().empty());
    EXPECT_EQ(card.commandCount(), 3u);

    // With the log off the card answers and counts as before, and keeps nothing.
    card.keepLog(false);
    card.throwAt(6);
    EXPECT_EQ(exchange(SELECT_A), "90 00");
    EXPECT_EQ(exchange(COUNT), "02 90 00");
    libapdu::bytes answer;
    EXPECT_THROW(card.send(hex(COUNT), answer), TransportFailure);
    EXPECT_TRUE(card.log().empty());
    EXPECT_EQ(card.commandCount(), 6u);
}

// Command 3 gets the injected status without reaching the applet, so A counts only the second and
// fourth commands. The log records the injected answer at index 2.
TEST_F(SimulatedCardTest, FailAtAnswersTheStatusInsteadOfTheApplet) {
    card.failAt(3, 0x6F00);
    exchange(SELECT_A);
    EXPECT_EQ(exchange(COUNT), "01 90 00");
    EXPECT_EQ(exchange(COUNT), "6F 00");
    EXPECT_EQ(exchange(COUNT), "02 90 00");
    EXPECT_EQ(a->count(), 2);
    ASSERT_EQ(card.log().size(), 4u);
    EXPECT_EQ(card.log()[2].command, hex(COUNT));
    EXPECT_EQ(card.log()[2].answer, hex("6F 00"));
}

// The applet does carry out commands 3 and 4, but only the given status comes back. The 9000 case
// hides count 03, so the next count is 04.
TEST_F(SimulatedCardTest, ALostAnswerIsCarriedOutAndAnsweredWithTheStatusAlone) {
    card.loseAnswerAt(3, 0x6F00);
    card.loseAnswerAt(4, 0x9000);
    exchange(SELECT_A);
    EXPECT_EQ(exchange(COUNT), "01 90 00");
    EXPECT_EQ(exchange(COUNT), "6F 00");
    EXPECT_EQ(exchange(COUNT), "90 00");
    EXPECT_EQ(exchange(COUNT), "04 90 00");
    EXPECT_EQ(a->count(), 4);
}

// The numbered failure takes the first COUNT and neither armed rule is used up. 80 02 does not
// start with 80 01, so it passes. The next COUNT fails with 6F00 without reaching A, and the one
// after runs (count 1) but loses its answer. Each armed rule fires once, and A ends at 2.
TEST_F(SimulatedCardTest, AFailureArmedForACommandMeetsTheFirstOneThatMatchesOnce) {
    exchange(SELECT_A);
    card.failFirst(startingWith(hex("80 01")), 0x6F00);
    card.loseAnswerOfFirst(startingWith(hex("80 01")), 0x9000);
    // A numbered failure goes first and leaves the armed ones waiting.
    card.failAt(card.commandCount() + 1, 0x6A80);
    EXPECT_EQ(exchange(COUNT), "6A 80");
    EXPECT_EQ(exchange("80 02 00 00 00"), "80 90 00");
    EXPECT_EQ(exchange(COUNT), "6F 00");
    EXPECT_EQ(exchange(COUNT), "90 00");
    EXPECT_EQ(exchange(COUNT), "02 90 00");
    EXPECT_EQ(a->count(), 2);
}

// A SELECT answered by an injected failure never reaches the card's selection logic.
TEST_F(SimulatedCardTest, AFailedSelectSelectsNothing) {
    card.failAt(1, 0x6999);
    EXPECT_EQ(exchange(SELECT_A), "69 99");
    EXPECT_EQ(card.current(), nullptr);
}

// The SELECT is command 1 and the COUNT command 2, which throws. The answer buffer is left
// untouched and A never sees the command. The log entry is marked as thrown, with an empty answer.
// The next COUNT works as if nothing had happened.
TEST_F(SimulatedCardTest, ThrowAtFailsTheTransportOnceAndTheCardGoesOn) {
    card.throwAt(card.commandCount() + 2);
    exchange(SELECT_A);
    libapdu::bytes answer(258, 0x00);
    try {
        card.send(hex(COUNT), answer);
        FAIL() << "no transport failure";
    } catch (const TransportFailure& e) {
        EXPECT_EQ(e.commandNumber(), 2u);
    }
    EXPECT_EQ(answer, libapdu::bytes(258, 0x00));
    EXPECT_EQ(a->count(), 0);
    ASSERT_EQ(card.log().size(), 2u);
    EXPECT_TRUE(card.log()[1].threw);
    EXPECT_EQ(card.log()[1].command, hex(COUNT));
    EXPECT_TRUE(card.log()[1].answer.empty());
    EXPECT_EQ(exchange(COUNT), "01 90 00");
}

// A removed card must reach the library as a foreign failure, never as a status code.
static_assert(!std::is_base_of<libapdu::IException, TransportFailure>::value,
              "a transport failure is no card error");
