/*
 * Exercises each card family the factory builds, one behaviour at a time, by sending raw APDUs
 * written as hex text and comparing the whole hex answer, status word included. Covered are the
 * family list itself, SELECT by AID across families, the GOST and GOST2 status records, the Java
 * card manager's life-cycle data, the Java applet's one-time refusal of a SELECT without Le, the
 * Velt native command set, the Karo card with nothing to select, and injected failures. Some tests
 * change an applet's canned data through `card->applet<T>()` and then check that the next answer
 * follows.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "cards/applet_gost.h"
#include "cards/applet_gost2.h"
#include "cards/applet_java.h"
#include "cards/applet_java_manager.h"
#include "cards/applet_velt.h"
#include "cards/card_factory.h"
#include "support/hex.h"

using namespace simcards;
using namespace testing_support;

namespace {

// The 258-byte buffer is replaced by the card's answer, as `SendReplacesTheWholeAnswerBuffer`
// shows, so the text returned is exactly the response data and status word.
std::string exchange(SimulatedCard& card, const std::string& command) {
    libapdu::bytes answer(258, 0x00);
    card.send(hex(command), answer);
    return toHex(answer);
}

// The SELECT each family's applet class sends: no Le.
struct SelectCase {
    const char* family;
    const char* select;
};

// The Java family appears twice, once for its applet and once for its card manager. Families are
// told apart by name, so a Java card is never sent the other Java AID as a foreign one.
const SelectCase SELECTS[] = {
    {"DataStore", "00 A4 04 00 08 A0 00 00 04 48 00 03 01"},
    {"Gost", "00 A4 04 00 0A A0 00 00 04 48 01 01 01 06 02"},
    {"Gost2", "00 A4 04 00 08 A0 00 00 04 48 00 01 01"},
    {"Vuvizoduv", "00 A4 04 00 0C A0 00 00 01 64 4C 41 53 45 52 00 01"},
    {"Morvane", "00 A4 04 00 0A A0 00 00 04 48 01 02 01 02 02"},
    {"Java", "00 A4 04 00 07 A0 00 00 03 12 02 02"},
    {"Java", "00 A4 04 00 07 A0 00 00 01 51 00 00"},
    {"Minsa", "00 A4 04 00 08 A0 00 00 04 48 00 04 01"},
};

const char* const GOST_STATUS = "80 15 10 00 01 01";
const char* const GOST2_STATUS = "80 38 20 00 00";
const char* const LIFE_CYCLE = "80 CA 9F 7F 00";
const char* const JAVA_SELECT = "00 A4 04 00 07 A0 00 00 03 12 02 02";
const char* const MANAGER_SELECT = "00 A4 04 00 07 A0 00 00 01 51 00 00";

}  // namespace

// The comparison is with an exact, ordered list. The last two calls show that a prefix of a name
// ("Velt") and the empty name are both rejected.
TEST(FamilyCards, FactoryKnowsEveryFamilyAndNoOther) {
    const std::vector<std::string> expected = {
        "DataStore", "Velt16",    "Velt16Fips", "Velt32", "Velt42",  "Velt42Fips",
        "Velt42b",   "Java",      "JavaFips",   "Minsa",  "MinsaFips", "Vuvizoduv",
        "Gost",      "Gost2",     "Morvane",    "Karo"};
    EXPECT_EQ(cardFamilies(), expected);
    for (const std::string& family : cardFamilies()) EXPECT_NE(makeCard(family), nullptr);
    EXPECT_THROW(makeCard("Velt"), std::invalid_argument);
    EXPECT_THROW(makeCard(""), std::invalid_argument);
}

// The AID of the selected applet must equal the SELECT's data field, which begins after the 5-byte
// header because these commands carry no Le. Every other family's SELECT must then answer 6A82 and
// leave nothing selected.
TEST(FamilyCards, EachAppletAnswersTheSelectOfItsOwnAidOnly) {
    for (const SelectCase& c : SELECTS) {
        SCOPED_TRACE(std::string(c.family) + ": " + c.select);
        auto card = makeCard(c.family);
        EXPECT_EQ(exchange(*card, c.select), "90 00");
        const libapdu::bytes select = hex(c.select);
        ASSERT_NE(card->current(), nullptr);
        EXPECT_EQ(card->current()->aid(), libapdu::bytes(select.begin() + 5, select.end()));
        for (const SelectCase& other : SELECTS) {
            if (std::string(other.family) == c.family) continue;
            EXPECT_EQ(exchange(*card, other.select), "6A 82") << other.select;
            EXPECT_EQ(card->current(), nullptr);
        }
    }
}

// The default status record is 24 bytes, giving 26 with the status word. After the record is
// replaced, a P1 of 11 is refused with 6A86 and a data byte of 02 with 6A80.
TEST(FamilyCards, GostStatusRequest) {
    auto card = makeCard("Gost");
    EXPECT_EQ(exchange(*card, GOST_STATUS), "6D 00");  // nothing selected yet
    exchange(*card, SELECTS[1].select);
    libapdu::bytes answer(258, 0x00);
    card->send(hex(GOST_STATUS), answer);
    ASSERT_GE(answer.size(), 16u);
    EXPECT_EQ(answer.size(), 24u + 2u);
    EXPECT_EQ(toHex({answer.end() - 2, answer.end()}), "90 00");

    card->applet<GostApplet>()->setStatusRecord(libapdu::bytes(13, 0x11));
    EXPECT_EQ(exchange(*card, GOST_STATUS),
              toHex(libapdu::bytes(13, 0x11)) + " 90 00");
    EXPECT_EQ(exchange(*card, "80 15 11 00 01 01"), "6A 86");
    EXPECT_EQ(exchange(*card, "80 15 10 00 01 02"), "6A 80");
}

// The record's length follows its second byte. Below 07 the record is 32 bytes, 34 with the status
// word. A record starting 02 07 is 33 bytes, so the same request then yields 35.
TEST(FamilyCards, Gost2StatusRequestGivesARecordBeginningWith02OfTheRightLength) {
    auto card = makeCard("Gost2");
    exchange(*card, SELECTS[2].select);
    libapdu::bytes answer(35, 0x00);
    card->send(hex(GOST2_STATUS), answer);
    ASSERT_EQ(answer.size(), 34u);  // 32-byte record for a second byte below 7
    EXPECT_EQ(answer[0], 0x02);
    EXPECT_LT(answer[1], 0x07);
    EXPECT_EQ(toHex({answer.end() - 2, answer.end()}), "90 00");

    libapdu::bytes longForm{0x02, 0x07};
    longForm.resize(33, 0x00);
    card->applet<Gost2Applet>()->setStatusRecord(longForm);
    card->send(hex(GOST2_STATUS), answer);
    EXPECT_EQ(answer.size(), 35u);
}

// The answer is tag 9F7F, length 2A (42), then the data. Byte 12 holds the version byte. After
// setting version 09 and 6 bytes of chip data, byte 11 reads 01 and bytes 3 to 8 hold the chip
// data. A 5-byte chip data value throws.
TEST(FamilyCards, JavaManagerAnswersTheLifeCycleData) {
    auto card = makeCard("Java");
    exchange(*card, MANAGER_SELECT);
    libapdu::bytes answer(256, 0x00);
    card->send(hex(LIFE_CYCLE), answer);
    ASSERT_EQ(answer.size(), 3u + 42u + 2u);
    EXPECT_EQ(toHex({answer.begin(), answer.begin() + 3}), "9F 7F 2A");
    EXPECT_EQ(answer[12], 0x05);  // version below 9: a card manager the host accepts
    EXPECT_EQ(toHex({answer.end() - 2, answer.end()}), "90 00");

    auto* manager = card->applet<JavaManagerApplet>();
    ASSERT_NE(manager, nullptr);
    manager->setVersionByte(0x09);
    manager->setChipData(hex("47 90 50 40 47 91"));
    card->send(hex(LIFE_CYCLE), answer);
    ASSERT_EQ(answer.size(), 47u);
    EXPECT_EQ(answer[12], 0x09);
    EXPECT_EQ(answer[11], 0x01);
    EXPECT_EQ(toHex({answer.begin() + 3, answer.begin() + 9}), "47 90 50 40 47 91");
    EXPECT_THROW(manager->setChipData(hex("47 90 50 40 47")), std::invalid_argument);

    EXPECT_EQ(exchange(*card, "80 CA 9F 7E 00"), "6A 88");
    // The Java applet itself knows no life-cycle data: its GET DATA is of class 00.
    exchange(*card, JAVA_SELECT);
    EXPECT_EQ(exchange(*card, LIFE_CYCLE), "6E 00");
}

// Each case refuses only the first SELECT without Le, with the given status, and leaves nothing
// selected. The retry that the status calls for, with Le 10 or 00, selects the applet. A later
// SELECT without Le is accepted again.
TEST(FamilyCards, JavaSelectRefusedOnceWithoutLe) {
    struct Case {
        libapdu::u16 sw;
        const char* refused;
        const char* retry;
    } cases[] = {
        {0x6C10, "6C 10", "00 A4 04 00 07 A0 00 00 03 12 02 02 10"},
        {0x6A86, "6A 86", "00 A4 04 00 07 A0 00 00 03 12 02 02 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refused);
        auto card = makeCard("Java");
        card->applet<JavaApplet>()->refuseSelectWithoutLe(c.sw);
        EXPECT_EQ(exchange(*card, JAVA_SELECT), c.refused);
        EXPECT_EQ(card->current(), nullptr);
        EXPECT_EQ(exchange(*card, c.retry), "90 00");
        EXPECT_EQ(card->current(), card->applet<JavaApplet>());
        // Refused once only.
        EXPECT_EQ(exchange(*card, JAVA_SELECT), "90 00");
    }
}

// A SELECT carrying Le does not use up the refusal count of 2. The next two SELECTs without Le are
// refused and the third passes.
TEST(FamilyCards, JavaSelectWithLeIsNeverRefused) {
    auto card = makeCard("Java");
    card->applet<JavaApplet>()->refuseSelectWithoutLe(0x6C10, 2);
    EXPECT_EQ(exchange(*card, "00 A4 04 00 07 A0 00 00 03 12 02 02 00"), "90 00");
    EXPECT_EQ(exchange(*card, JAVA_SELECT), "6C 10");
    EXPECT_EQ(exchange(*card, JAVA_SELECT), "6C 10");
    EXPECT_EQ(exchange(*card, JAVA_SELECT), "90 00");
}

// The Velt command set answers with nothing selected, and a failed foreign SELECT does not remove
// it. Object 0184 answers a bare 9000 while no PIN has been verified. The last lines show that
// object 0183's content can be replaced.
TEST(FamilyCards, VeltCardsAnswerTheirStartUpWithoutSelect) {
    for (const char* family : {"Velt16", "Velt32", "Velt42", "Velt42b"}) {
        SCOPED_TRACE(family);
        auto card = makeCard(family);
        EXPECT_EQ(exchange(*card, "00 CA 01 83 00"), "10 00 90 00");
        libapdu::bytes answer(2, 0x00);
        card->send(hex("80 10 00 00"), answer);
        EXPECT_EQ(answer, hex("90 00"));
        // Other families' probes do not take the card's own command set away.
        EXPECT_EQ(exchange(*card, SELECTS[0].select), "6A 82");
        EXPECT_EQ(exchange(*card, "00 CA 01 83 00"), "10 00 90 00");
        // No PIN is verified yet.
        EXPECT_EQ(exchange(*card, "00 CA 01 84 00"), "90 00");
    }
    auto card = makeCard("Velt16");
    card->applet<VeltApplet>()->setObject0183(hex("00 42"));
    EXPECT_EQ(exchange(*card, "00 CA 01 83 00"), "00 42 90 00");
}

// A current applet exists from the start, but its AID is empty, so no family's SELECT can reach
// it.
TEST(FamilyCards, KaroCardHasNoAppletToSelect) {
    auto card = makeCard("Karo");
    EXPECT_NE(card->current(), nullptr);
    EXPECT_TRUE(card->current()->aid().empty());
    for (const SelectCase& c : SELECTS) EXPECT_EQ(exchange(*card, c.select), "6A 82");
}

// Command 2 is answered 6A88 in place of the applet's answer, command 3 gets the normal 26 bytes,
// and command 4 throws. The log still holds all four exchanges, including the one that threw.
TEST(FamilyCards, FailureInjectionOnAFamilyCard) {
    auto card = makeCard("Gost");
    card->failAt(2, 0x6A88);
    card->throwAt(4);
    EXPECT_EQ(exchange(*card, SELECTS[1].select), "90 00");
    EXPECT_EQ(exchange(*card, GOST_STATUS), "6A 88");
    libapdu::bytes answer(258, 0x00);
    card->send(hex(GOST_STATUS), answer);
    EXPECT_EQ(answer.size(), 26u);
    EXPECT_THROW(card->send(hex(GOST_STATUS), answer), TransportFailure);
    EXPECT_EQ(card->log().size(), 4u);
}
