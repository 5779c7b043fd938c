// The simulated Velt card on its own, fed raw commands: the rules it keeps as a real card
// would, where the library's round trips do not reach them.
#include <gtest/gtest.h>

#include <string>

#include "cards/applet_velt.h"
#include "cards/card_factory.h"
#include "cards/sm_card_crypto.h"
#include "cards/velt_card_keys.h"
#include "support/hex.h"

using namespace simcards;
using libapdu::bytes;
using namespace testing_support;

namespace {

std::string answerTo(SimulatedCard& card, const bytes& command) {
    bytes answer(258, 0x00);
    card.send(command, answer);
    return toHex(answer);
}

std::string answerTo(SimulatedCard& card, const std::string& command) {
    return answerTo(card, hex(command));
}

std::string statusOf(const std::string& answer) { return answer.substr(answer.size() - 5); }

// GET CHALLENGE, then EXTERNAL AUTHENTICATE of `ref` with the response under `key`.
std::string authenticate(SimulatedCard& card, libapdu::u8 ref, const bytes& key) {
    bytes answer(258, 0);
    card.send(hex("00 84 00 00 08"), answer);
    const bytes challenge(answer.begin(), answer.end() - 2);
    return answerTo(card, join({hex("00 82 00"), bytes{static_cast<libapdu::u8>(ref | 0x80)},
                                hex("08"), veltResponse(key, challenge)}));
}

bytes text(const std::string& s) { return bytes(s.begin(), s.end()); }

}  // namespace

TEST(VeltCard, SelectAnswersAndTheTemplatesOfEachGeneration) {
    auto first = makeCard("Velt16");
    EXPECT_EQ(answerTo(*first, "00 A4 08 00 04 66 66 00 01 00"),
              "6F 16 82 03 01 00 00 83 02 00 01 81 02 00 10 86 07 00 00 00 00 00 00 00 90 00");
    auto velt4 = makeCard("Velt42");
    EXPECT_EQ(answerTo(*velt4, "00 A4 08 00 04 66 66 00 01 00"),
              "6F 14 82 01 01 83 02 00 01 80 02 00 10 86 07 00 00 00 00 00 00 00 90 00");
    EXPECT_EQ(answerTo(*velt4, "00 A4 08 00 04 66 66 50 00 00").substr(0, 17), "6F 11 82 01 38 83");
    EXPECT_EQ(answerTo(*velt4, "00 A4 08 00 06 66 66 50 00 00 02 00"), "6A 82");
    EXPECT_EQ(answerTo(*velt4, "00 A4 08 00 03 66 66 50 00"), "67 00");

    // Each card takes its own generation's template only.
    const std::string oldTemplate =
        "00 E0 00 00 1E 6F 1C 82 03 38 00 00 85 03 00 00 00 83 02 E0 0E 81 02 00 00 "
        "86 08 00 00 00 00 00 00 00 00";
    const std::string newTemplate =
        "00 E0 00 00 1A 62 18 82 01 38 85 01 00 83 02 E0 0E 81 02 00 00 86 08 00 00 00 00 00 00 00 "
        "00";
    answerTo(*first, "00 A4 08 00 02 66 66 00");
    answerTo(*velt4, "00 A4 08 00 02 66 66 00");
    EXPECT_EQ(answerTo(*first, newTemplate), "6A 85");
    EXPECT_EQ(answerTo(*velt4, oldTemplate), "6A 85");
    EXPECT_EQ(answerTo(*first, oldTemplate), "90 00");
    EXPECT_EQ(answerTo(*first, oldTemplate), "6A 80");
    EXPECT_EQ(answerTo(*velt4, newTemplate), "90 00");
}

TEST(VeltCard, ReadsPastTheEndAndTheMemoryItems) {
    auto card = makeCard("Velt16");
    answerTo(*card, "00 A4 08 00 04 66 66 00 01 00");
    EXPECT_EQ(statusOf(answerTo(*card, "00 B0 00 08 10")), "62 82");
    EXPECT_EQ(answerTo(*card, "00 B0 00 11 01"), "6B 00");
    EXPECT_EQ(answerTo(*card, "00 D6 00 0F 02 01 02"), "6A 84");
    EXPECT_EQ(answerTo(*card, "00 CA 01 89 00"), "00 00 00 20 90 00");
    EXPECT_EQ(answerTo(*card, "00 CA 01 85 00"), "6A 88");
}

TEST(VeltCard, PinsAreKnownInTheirOwnDirectory) {
    auto card = makeCard("Velt16");
    const bytes key = veltPinKey(text(VeltApplet::DEFAULT_USER_PIN));
    answerTo(*card, "00 A4 08 00 02 66 66 00");
    // No challenge asked for.
    EXPECT_EQ(answerTo(*card, join({hex("00 82 00 81 08"), bytes(8, 0)})), "69 85");
    answerTo(*card, "00 A4 00 00 00");
    EXPECT_EQ(authenticate(*card, 0x01, key), "6A 88");
    answerTo(*card, "00 A4 08 00 04 66 66 10 00 00");
    EXPECT_EQ(authenticate(*card, 0x01, key), "90 00");
    EXPECT_EQ(answerTo(*card, "00 CA 01 84 00"), "01 90 00");
    // Leaving for the master file ends the verification.
    answerTo(*card, "00 A4 00 00 00");
    EXPECT_EQ(answerTo(*card, "00 CA 01 84 00"), "90 00");
}

TEST(VeltCard, FipsKeysAreSetOnlyUnderTheSession) {
    auto card = makeCard("Velt42Fips");
    VeltApplet& velt = *card->applet<VeltApplet>();
    const bytes salt = velt.salt();
    const bytes user = veltSaltKey(text(VeltApplet::DEFAULT_USER_PIN), salt, 1);
    const std::string plainChange = "90 24 00 91 18 " + toHex(bytes(24, 0x42));
    answerTo(*card, "00 A4 08 00 04 66 66 50 00 00");
    // No session yet: protected commands are refused by the channel.
    EXPECT_EQ(answerTo(*card, "9C 24 00 91 08 01 02 03 04 05 06 07 08"), "69 82");
    EXPECT_EQ(authenticate(*card, VeltApplet::FIPS_USER, user), "90 00");
    EXPECT_EQ(velt.sessionPin(), VeltApplet::FIPS_USER);
    // A plain key setting is refused on a FIPS card, even with the PIN verified.
    EXPECT_EQ(answerTo(*card, plainChange), "69 82");
    EXPECT_EQ(velt.pin(VeltApplet::FIPS_USER)->key, user);
    // A wrong proof of the session's PIN ends the session.
    EXPECT_EQ(authenticate(*card, VeltApplet::FIPS_USER, bytes(24, 0x01)), "63 C2");
    EXPECT_EQ(velt.sessionPin(), 0);
}

TEST(VeltCard, ChangesNeedTheVerifiedPin) {
    auto card = makeCard("Velt16");
    answerTo(*card, "00 A4 08 00 02 66 66 00");
    const std::string change = "00 24 01 81 18 " + toHex(bytes(24, 0x42));
    EXPECT_EQ(answerTo(*card, change), "69 82");
    EXPECT_EQ(authenticate(*card, 0x01, veltPinKey(text(VeltApplet::DEFAULT_USER_PIN))), "90 00");
    EXPECT_EQ(answerTo(*card, change), "90 00");
    EXPECT_EQ(card->applet<VeltApplet>()->pin(0x01)->key, bytes(24, 0x42));
    // The first generation knows no 90 24.
    EXPECT_EQ(statusOf(answerTo(*card, "90 24 00 81 18 " + toHex(bytes(24, 0x42)))), "6E 00");
}
