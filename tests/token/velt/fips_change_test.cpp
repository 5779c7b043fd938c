// The Velt4 PIN change: one plain command outside FIPS mode; on a FIPS card three stages of
// protected key settings by way of the second PIN set, with a failure injected at each stage.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apppin/pin_velt4.h"
#include "cards/velt_card_keys.h"
#include "support/raised.h"
#include "velt_on_card.h"
#include "velt_script.h"

using namespace libapdu;
using namespace velt_script;
using simcards::VeltApplet;
using namespace testing_support;
using velt_card::OnCard;

namespace {

const std::string PIN = VeltApplet::DEFAULT_USER_PIN;
const std::string NEW_PIN = "5678";

bool startsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

// The headers of the protected commands and logins the card received, in order.
std::vector<std::string> keyCommands(const OnCard& t, std::size_t from) {
    std::vector<std::string> out;
    const std::vector<std::string> sent = t.sent();
    for (std::size_t i = from; i < sent.size(); ++i)
        if (startsWith(sent[i], "9C 24") || startsWith(sent[i], "00 82"))
            out.push_back(sent[i].substr(0, 14));
    return out;
}

// Whether the card's reference holds the key that `pin` gives with the card's salt.
bool keyedBy(OnCard& t, u8 ref, const std::string& pin, int diversifier) {
    return t.velt->pin(ref)->key == simcards::veltSaltKey(bytesOf(pin), t.velt->salt(), diversifier);
}

}  // namespace

TEST(Velt4Change, OutsideFipsModeOnePlainCommandForTheUserPin) {
    for (const path& selected : {path{0x0001}, path{0x0005}}) {
        Token t(VELT42_ATR);
        t.knowMode(false);
        t.expect(PIN_STATE, OK)
            .expect(SELECT_ATTEMPTS, fileFcp(0x04, 48, 0, 0, 0x80))
            .expect(readBinary(selected.back() == 5 ? 2 : 0, 2), "03 03 90 00");
        t.pin().select(selected);
        t.expect(SELECT_ATTEMPTS, fileFcp(0x04, 48, 0, 0, 0x80));
        t.card.expect(hex(readBinary(0, 20)), join({testing_support::repeat(0x33, 20), hex(OK)}));
        t.expect(SELECT_APPLICATION, dirFcp(0x6666, 0));
        t.card.expect(join({hex("90 24 00 81 18"), simcards::veltPinKey(bytesOf(NEW_PIN))}), hex(OK));
        t.pin().change(bytesOf(NEW_PIN));
        EXPECT_EQ(t.pack().keyGet(0), simcards::veltPinKey(bytesOf(NEW_PIN)));
    }
    Token t(VELT42_ATR);
    EXPECT_EQ(raised([&] { t.pin().change({}); }), 0x6300);
}

TEST(Velt4Change, ThreeStagesUnderSecureMessaging) {
    OnCard t("Velt42Fips");
    t.login(PIN);
    const std::size_t from = t.card->log().size();
    t.pin().select(t.pin().pathUser());
    t.pin().change(bytesOf(NEW_PIN));

    const std::vector<std::string> expected = {
        // Stage 1 under the old PIN's session: the second set gets the new keys.
        "9C 24 00 9A 30", "9C 24 10 9B 30", "9C 24 10 9C 30", "00 82 00 9A 08",
        // Stage 2 under the new keys of the second set: the main set gets them.
        "9C 24 00 91 30", "9C 24 10 92 30", "9C 24 10 93 30", "00 82 00 91 08",
        // Stage 3: the second set gets keys of a secret nobody keeps.
        "9C 24 00 9A 30", "9C 24 10 9B 30", "9C 24 10 9C 30"};
    EXPECT_EQ(keyCommands(t, from), expected);

    EXPECT_TRUE(keyedBy(t, VeltApplet::FIPS_USER, NEW_PIN, 1));
    EXPECT_TRUE(keyedBy(t, VeltApplet::FIPS_ENC, NEW_PIN, 3));
    EXPECT_TRUE(keyedBy(t, VeltApplet::FIPS_SIG, NEW_PIN, 1));
    EXPECT_FALSE(keyedBy(t, VeltApplet::FIPS_USER2, NEW_PIN, 1));
    EXPECT_FALSE(keyedBy(t, VeltApplet::FIPS_USER2, PIN, 1));
    // The signature references receive the user key.
    EXPECT_EQ(t.velt->pin(VeltApplet::FIPS_SIG2)->key, t.velt->pin(VeltApplet::FIPS_USER2)->key);
    EXPECT_NE(t.velt->pin(VeltApplet::FIPS_ENC2)->key, t.velt->pin(VeltApplet::FIPS_USER2)->key);

    // The host ends on the user PIN, verified, its tries full, the new PIN's keys in the slots.
    const CPinInfo i = t.pin().info();
    EXPECT_EQ(i.verifyState, 0xFF);
    EXPECT_EQ(i.triesLeft, 3);
    EXPECT_EQ(t.pack().keyGet(1), t.velt->pin(VeltApplet::FIPS_USER)->key);
    EXPECT_EQ(t.velt->secureMessaging().lastPlainCommand().p2, 0x9C);

    t.pin().logout();
    EXPECT_EQ(raised([&] { t.login(PIN); }), 0x6300);
    t.login(NEW_PIN);
}

TEST(Velt4Change, LogoutLeavesNoKeysOfTheSessionPutAside) {
    // The change puts the old PIN's session keys aside while it derives the new ones; after
    // the logout no table of the packing facet may still hold them.
    OnCard t("Velt42Fips");
    t.login(PIN);
    t.pin().select(t.pin().pathUser());
    t.pin().change(bytesOf(NEW_PIN));
    t.pin().logout();

    t.pack().keyRestore();
    for (std::size_t slot = 0; slot < 4; ++slot)
        EXPECT_EQ(raised([&] { t.pack().keyGet(slot); }), 0x6900) << slot;
}

TEST(Velt4Change, AFailureStopsTheStagesWhereItHappens) {
    // The command numbers of the three stages' first key settings, from a run without failure.
    std::vector<std::size_t> stageStarts;
    {
        OnCard t("Velt42Fips");
        t.login(PIN);
        t.pin().select(t.pin().pathUser());
        const std::size_t before = t.card->commandCount();
        const std::size_t logged = t.card->log().size();
        t.pin().change(bytesOf(NEW_PIN));
        const std::vector<std::string> sent = t.sent();
        bool inStage = false;
        for (std::size_t i = logged; i < sent.size(); ++i) {
            const bool keySetting = startsWith(sent[i], "9C 24");
            if (keySetting && !inStage) stageStarts.push_back(before + (i - logged) + 1);
            inStage = keySetting;
        }
    }
    ASSERT_EQ(stageStarts.size(), 3u);

    struct Case {
        std::size_t stage;
        // Which set holds the new PIN's keys afterwards.
        bool secondSetNew;
        bool mainSetNew;
    };
    for (const Case& c : {Case{0, false, false}, Case{1, true, false}, Case{2, true, true}}) {
        SCOPED_TRACE(c.stage + 1);
        OnCard t("Velt42Fips");
        t.login(PIN);
        t.pin().select(t.pin().pathUser());
        t.card->failAt(stageStarts[c.stage], 0x6A88);
        EXPECT_EQ(raised([&] { t.pin().change(bytesOf(NEW_PIN)); }), 0x6A82);
        EXPECT_EQ(keyedBy(t, VeltApplet::FIPS_USER2, NEW_PIN, 1), c.secondSetNew);
        EXPECT_EQ(keyedBy(t, VeltApplet::FIPS_ENC2, NEW_PIN, 3), c.secondSetNew);
        EXPECT_EQ(keyedBy(t, VeltApplet::FIPS_USER, NEW_PIN, 1), c.mainSetNew);
        EXPECT_EQ(keyedBy(t, VeltApplet::FIPS_USER, PIN, 1), !c.mainSetNew);
        // Nothing is undone and nothing more is sent.
        EXPECT_EQ(t.card->commandCount(), stageStarts[c.stage]);
    }
}

TEST(Velt4Change, WithoutASaltNoKeyIsSentAndTheSlotsStayEmpty) {
    OnCard t("Velt42Fips");
    t.login(PIN);
    t.pin().select(t.pin().pathUser());
    // The change's first commands: the attempts file selected, then the salt read.
    t.card->failAt(t.card->commandCount() + 2, 0x6A82);
    const std::size_t from = t.card->log().size();
    EXPECT_EQ(raised([&] { t.pin().change(bytesOf(NEW_PIN)); }), 0x6900);
    EXPECT_TRUE(keyCommands(t, from).empty());
    for (std::size_t slot : {0u, 1u, 3u}) EXPECT_EQ(raised([&] { t.pack().keyGet(slot); }), 0x6900);
}

TEST(Velt4Change, AWrongNewPinLoginInsideTheSequence) {
    // A card that will not verify the second set after stage 1 (its keys were set by someone
    // else meanwhile): the sequence stops at that login, the main set untouched.
    OnCard t("Velt42Fips");
    t.login(PIN);
    t.pin().select(t.pin().pathUser());
    std::size_t stage1End = 0;
    {
        OnCard probe("Velt42Fips");
        probe.login(PIN);
        probe.pin().select(probe.pin().pathUser());
        const std::size_t before = probe.card->commandCount();
        const std::size_t logged = probe.card->log().size();
        probe.pin().change(bytesOf(NEW_PIN));
        const std::vector<std::string> sent = probe.sent();
        for (std::size_t i = logged; i < sent.size() && stage1End == 0; ++i)
            if (startsWith(sent[i], "00 82 00 9A")) stage1End = before + (i - logged) + 1;
    }
    ASSERT_NE(stage1End, 0u);
    t.card->failAt(stage1End, 0x63C2);
    EXPECT_EQ(raised([&] { t.pin().change(bytesOf(NEW_PIN)); }), 0x6300);
    EXPECT_TRUE(keyedBy(t, VeltApplet::FIPS_USER2, NEW_PIN, 1));
    EXPECT_TRUE(keyedBy(t, VeltApplet::FIPS_USER, PIN, 1));
}

TEST(Velt4Change, EmptyNewPinIsRefusedBeforeTheFipsBranch) {
    OnCard t("Velt42Fips");
    const std::size_t sent = t.card->commandCount();
    EXPECT_EQ(raised([&] { t.pin().change({}); }), 0x6300);
    EXPECT_EQ(t.card->commandCount(), sent);
}

TEST(Velt4Change, FipsFinChangeBytes) {
    OnCard t("Velt42Fips");
    t.login(PIN);
    auto& facet = dynamic_cast<CPinVelt4&>(t.pin());
    const bytes key = simcards::veltSaltKey(bytesOf(NEW_PIN), t.velt->salt(), 3);
    facet.FipsFinChange(0x12, key, 1);
    const simcards::Command& plain = t.velt->secureMessaging().lastPlainCommand();
    EXPECT_EQ(testing_support::toHex(
                  plain.raw.size() > 5 ? bytes(plain.raw.begin(), plain.raw.begin() + 5) : bytes()),
              "90 24 10 92 18");
    EXPECT_EQ(plain.data, key);
    EXPECT_EQ(t.velt->pin(VeltApplet::FIPS_ENC)->key, key);
    // A user reference with the P1 of the others is refused by the card.
    EXPECT_EQ(raised([&] { facet.FipsFinChange(0x11, key, 2); }), 0x6B00);
}
