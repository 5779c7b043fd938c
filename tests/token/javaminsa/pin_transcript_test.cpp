// The Java and Minsa PIN facets against the exact command bytes: PIN state, challenge and
// response logins with MACs computed by OpenSSL, changes, unblocking and logout.
#include <gtest/gtest.h>

#include "apppin/pin_java.h"
#include "apppin/pin_minsa.h"
#include "applet_java.h"
#include "applet_minsa.h"
#include "cards/applet_java_keys.h"
#include "support/java_family_bytes.h"
#include "java_test_support.h"
#include "support/hex.h"
#include "support/raised.h"

using namespace libapdu;
using javatest::FamilyBytes;
using javatest::MaskedScript;
using namespace testing_support;

namespace {

// The salt the card returns in these transcripts; every key and MAC the tests expect is derived
// over it.
const bytes SALT = hex("0F 1E 2D 3C 4B 5A 69 78 87 96 A5 B4 C3 D2 E1 F0 01 23 45 67");
// The fixed eight-byte challenge the card answers with; macOf signs exactly these bytes.
const std::string CHALLENGE = "C1 C2 C3 C4 C5 C6 C7 C8";
const std::string STATE_QUERY = "05 10 03 23 06 20 00";
// Sixteen wildcard bytes, because the host fills the end of the marker command at random and a
// ScriptedSender could not match it.
const std::string MARKER_RANDOM = " ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ?? ??";

// Compares only the five fields these tests set, so any other CPinInfo fields have no effect on
// the result.
bool sameInfo(const CPinInfo& a, const CPinInfo& b) {
    return a.minLength == b.minLength && a.maxLength == b.maxLength &&
           a.triesLeft == b.triesLeft && a.triesMax == b.triesMax &&
           a.verifyState == b.verifyState;
}

CPinInfo pinInfo(u16 minLength, u16 maxLength, u8 left, u8 max, u16 state) {
    CPinInfo i;
    i.minLength = minLength;
    i.maxLength = maxLength;
    i.triesLeft = left;
    i.triesMax = max;
    i.verifyState = state;
    return i;
}

// The MAC the card expects for the fixed challenge under a key of the PIN.
std::string macOf(const std::string& pin, int slot) {
    // Derives the key for the slot from the PIN and SALT, then computes the card's response over
    // CHALLENGE with that key. This matches what the facet has to send in its login command.
    return toHex(simcards::javaCardResponse(simcards::javaCardKey(bytesOf(pin), SALT, slot),
                                            hex(CHALLENGE)));
}

std::string keyOf(const std::string& pin, int slot) {
    return toHex(simcards::javaCardKey(bytesOf(pin), SALT, slot));
}

class PinTranscript : public ::testing::TestWithParam<FamilyBytes> {
protected:
    const FamilyBytes& f() const { return GetParam(); }
    // The family is decided by its name alone; the admin paths differ between Java and Minsa.
    bool java() const { return std::string(f().name) == "Java"; }
    std::unique_ptr<IApplet> applet(ISender& s) const { return f().makeApplet(&s); }
    // Builds the PIN state query: the family's pinState prefix, the PIN reference (for example
    // "11" for the user PIN), then the fixed query bytes.
    std::string state(const char* ref) const {
        return std::string(f().pinState) + " " + ref + " " + STATE_QUERY;
    }
    // Requests eight random bytes from the card, and the tests answer with CHALLENGE.
    std::string challenge() const { return std::string(f().random) + " 08"; }
    std::string login(const char* ref, const std::string& mac) const {
        // Builds the login command: the family's login prefix, the PIN reference, the fixed bytes,
        // then the hex MAC.
        return std::string(f().login) + " " + ref + " 0A 10 08 " + mac;
    }
    // The family's marker prefix and fixed bytes, followed by the sixteen host-chosen bytes.
    std::string marker() const { return std::string(f().marker) + " 12 10 10" + MARKER_RANDOM; }

    // The FIPS probe and the user PIN's state: what the bridge's select(pathUser()) sends on
    // a fresh token.
    template <typename Script>
    void expectUserSelect(Script& s, bool fips,
                          const char* answer = "23 01 03 06 01 05 20 01 00 90 00") {
        // The order matters because the transcript is strict: FIPS probe first, then the
        // application directory, then the state query for reference 11.
        javatest::expectFipsProbe(s, f(), fips);
        javatest::expectAppDir(s, f());
        s.expect(state("11"), answer);
    }
    template <typename Script>
    void expectSalt(Script& s) {
        javatest::expectSalt(s, f(), SALT);
    }
    template <typename Script>
    void expectAppDir(Script& s) {
        javatest::expectAppDir(s, f());
    }
};

INSTANTIATE_TEST_SUITE_P(Families, PinTranscript,
                         ::testing::Values(javatest::JAVA_BYTES, javatest::MINSA_BYTES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// Each case runs on a fresh sender and applet, so no steps or PIN state carry over from one case
// to the next.
TEST_P(PinTranscript, SelectingTheUserPinReadsItsState) {
    struct Case {
        const char* answer;
        int code;
        CPinInfo expected;
    } cases[] = {
        {"23 01 03 06 01 05 20 01 00 90 00", NO_ERROR, pinInfo(4, 16, 3, 5, 0x00)},
        {"23 01 03 06 01 30 20 01 01 90 00", NO_ERROR, pinInfo(4, 16, 3, 0x7F, 0xFF)},
        {"20 01 80 06 01 25 23 02 01 02 90 00", NO_ERROR, pinInfo(4, 16, 2, 5, 0xFF)},
        {"23 00 06 00 20 00 90 00", NO_ERROR, pinInfo(4, 16, 0, 0x7F, 0x00)},
        // A missing or malformed element: the fields read before it keep their values, and
        // no lengths are set.
        {"23 01 03 90 00", 0x6281, pinInfo(0, 0, 3, 0xFF, 0x10)},
        {"23 01 03 06 01 05 90 00", 0x6281, pinInfo(0, 0, 3, 5, 0x10)},
        {"06 01 05 20 01 01 90 00", 0x6281, pinInfo(0, 0, 0xFF, 0xFF, 0x10)},
        {"23 05 03 90 00", 0x6281, pinInfo(0, 0, 0xFF, 0xFF, 0x10)},
    };
    for (const Case& c : cases) {
        ScriptedSender sender;
        expectUserSelect(sender, false, c.answer);
        auto a = applet(sender);
        // The state answer is expected to give c.code; the last four answers return 0x6281 even
        // though the card's status word is 90 00.
        EXPECT_EQ(raised([&] { a->pin()->select(a->pin()->pathUser()); }), c.code) << c.answer;
        EXPECT_TRUE(sameInfo(a->pin()->info(), c.expected)) << c.answer;
    }
}

TEST_P(PinTranscript, ARefusedStateQueryPassesItsStatus) {
    ScriptedSender sender;
    expectUserSelect(sender, false, "6A 88");
    auto a = applet(sender);
    // The card's 6A 88 is expected to come out as 0x6A82, not passed through unchanged.
    EXPECT_EQ(raised([&] { a->pin()->select(a->pin()->pathUser()); }), 0x6A82);
}

TEST_P(PinTranscript, OtherPathsSendNothing) {
    ScriptedSender sender;
    // Only the FIPS probe is scripted, so any command these selects sent would fail the
    // transcript.
    javatest::expectFipsProbe(sender, f(), true);
    auto a = applet(sender);
    EXPECT_EQ(a->pin()->pathGlobal(), path{0x00FE});
    EXPECT_EQ(a->pin()->pathAdmin(), path{0x0021});
    for (const path& p : {path{0x00FE}, path{0x001A}, path{0x1234, 0x0011}}) {
        a->pin()->select(p);
        // With no query sent, info keeps the defaults: lengths 4 and 16, 0xFF for both try counts,
        // and state 0x10.
        EXPECT_TRUE(sameInfo(a->pin()->info(), pinInfo(4, 16, 0xFF, 0xFF, 0x10)));
    }
    // The Minsa admin select is silent as well, but on Java it reads a directory and a state, as
    // TheAdministratorPin shows.
    if (!java()) {
        a->pin()->select(a->pin()->pathAdmin());
        EXPECT_TRUE(sameInfo(a->pin()->info(), pinInfo(4, 16, 0xFF, 0xFF, 0x10)));
    }
    // A path that names no PIN at all.
    EXPECT_EQ(raised([&] { a->pin()->select({}); }), 0x6B00);
}

TEST_P(PinTranscript, TheSecondUserPinExistsOnFipsTokensOnly) {
    for (bool fips : {false, true}) {
        ScriptedSender sender;
        javatest::expectFipsProbe(sender, f(), fips);
        auto a = applet(sender);
        auto* facet = dynamic_cast<CPinCommon*>(a->pin());
        ASSERT_NE(facet, nullptr);
        const path user2 = java() ? dynamic_cast<CPinJava&>(*a->pin()).pathUser2()
                                  : dynamic_cast<CPinMinsa&>(*a->pin()).pathUser2();
        // pathUser2 is empty on a plain token and 001A on a FIPS token, as set by the FIPS probe.
        EXPECT_EQ(user2, fips ? path{0x001A} : path{});
        EXPECT_EQ(a->pin()->encoding(), 3);
        EXPECT_EQ(raised([&] { a->pin()->externalLogin(bytesOf("1234")); }), 0xFACE);
    }
}

TEST_P(PinTranscript, UserLoginAnswersTheChallengeWithSlotThreeOrZero) {
    for (bool fips : {false, true}) {
        SCOPED_TRACE(fips);
        ScriptedSender sender;
        expectUserSelect(sender, fips);
        expectSalt(sender);
        sender.expect(challenge(), CHALLENGE + " 90 00");
        expectAppDir(sender);
        // The MAC must come from slot 0 on a FIPS token and from slot 3 on a plain one; the order
        // is salt, challenge, directory, then login.
        sender.expect(login("11", macOf("1234", fips ? 0 : 3)), "90 00");
        auto a = applet(sender);
        a->pin()->select(a->pin()->pathUser());
        a->pin()->login(bytesOf("1234"));
        // A successful login sets triesLeft to triesMax (5) and the state to 0xFF, and fills all
        // five key slots from the PIN.
        EXPECT_TRUE(sameInfo(a->pin()->info(), pinInfo(4, 16, 5, 5, 0xFF)));
        for (int slot = 0; slot < 5; ++slot)
            EXPECT_EQ(toHex(a->pack()->keyGet(static_cast<std::size_t>(slot))),
                      keyOf("1234", slot));
    }
}

TEST_P(PinTranscript, AWrongPinCostsATryAndKeepsTheState) {
    ScriptedSender sender;
    expectUserSelect(sender, false);
    auto a = applet(sender);
    a->pin()->select(a->pin()->pathUser());
    // All four logins are scripted up front, and each call below uses one round of salt,
    // challenge, directory and login.
    for (const char* answer : {"63 C2", "63 C1", "63 C0", "69 83"}) {
        expectSalt(sender);
        sender.expect(challenge(), CHALLENGE + " 90 00");
        expectAppDir(sender);
        sender.expect(login("11", macOf("0000", 3)), answer);
    }
    // For 63 C2 the result is 0x6300 with triesLeft 2; the state stays 0x00, as read when the PIN
    // was selected.
    EXPECT_EQ(raised([&] { a->pin()->login(bytesOf("0000")); }), 0x6300);
    EXPECT_TRUE(sameInfo(a->pin()->info(), pinInfo(4, 16, 2, 5, 0x00)));
    EXPECT_EQ(raised([&] { a->pin()->login(bytesOf("0000")); }), 0x6300);
    EXPECT_EQ(raised([&] { a->pin()->login(bytesOf("0000")); }), 0x6300);
    EXPECT_EQ(a->pin()->info().triesLeft, 0);
    // 69 83 is passed on as 0x6983, and triesLeft stays at 0, the value from 63 C0.
    EXPECT_EQ(raised([&] { a->pin()->login(bytesOf("0000")); }), 0x6983);
    EXPECT_EQ(a->pin()->info().triesLeft, 0);
}

TEST_P(PinTranscript, ALongPinIsDerivedLikeAShortOne) {
    const std::string pin(40, '9');
    ScriptedSender sender;
    expectUserSelect(sender, false);
    expectSalt(sender);
    sender.expect(challenge(), CHALLENGE + " 90 00");
    expectAppDir(sender);
    sender.expect(login("11", macOf(pin, 3)), "90 00");
    auto a = applet(sender);
    a->pin()->select(a->pin()->pathUser());
    EXPECT_EQ(raised([&] { a->pin()->login(bytesOf(pin)); }), NO_ERROR);
}

TEST_P(PinTranscript, ChallengesOfAnotherLengthAreRefused) {
    // Seven-byte and nine-byte challenges both give 0x6281; only exactly eight bytes come back
    // unchanged.
    for (const char* answer : {"01 02 03 04 05 06 07 90 00", "01 02 03 04 05 06 07 08 09 90 00"}) {
        ScriptedSender sender;
        // challengeGet needs no selected PIN: the random command is the only thing it sends.
        sender.expect(challenge(), answer);
        auto a = applet(sender);
        EXPECT_EQ(raised([&] { a->pin()->challengeGet(); }), 0x6281) << answer;
    }
    ScriptedSender sender;
    sender.expect(challenge(), CHALLENGE + " 90 00");
    EXPECT_EQ(toHex(applet(sender)->pin()->challengeGet()), CHALLENGE);
}

TEST_P(PinTranscript, TheAdministratorPin) {
    ScriptedSender sender;
    javatest::expectFipsProbe(sender, f(), false);
    if (java()) {
        // Kept in 3F00/6666 and keyed from the PIN alone: no salt, no key slots.
        const std::string mac = toHex(simcards::javaCardResponse(
            simcards::javaCardAdminKey(bytesOf("87654321")), hex(CHALLENGE)));
        // The Java admin PIN reads the directory twice, once for its state and again before the
        // login, and asks for no salt.
        sender.expect("00 A4 08 04 02 66 66 00", javatest::DIRECTORY_ANSWER);
        // An admin MD5 key fills no key slot, which is why keyGet(3) below still gives 0x6900 on
        // Java.
        sender.expect(state("21"), "23 01 05 06 01 05 20 01 00 90 00");
        sender.expect(challenge(), CHALLENGE + " 90 00");
        sender.expect("00 A4 08 04 02 66 66 00", javatest::DIRECTORY_ANSWER);
        sender.expect(login("21", mac), "90 00");
    } else {
        // Beside the user PIN and keyed like it.
        expectSalt(sender);
        // The Minsa admin select sends nothing, so the login round is the first exchange after the
        // probe; its MAC uses slot 3 of the user-style derivation.
        sender.expect(challenge(), CHALLENGE + " 90 00");
        expectAppDir(sender);
        sender.expect(login("21", macOf("87654321", 3)), "90 00");
    }
    auto a = applet(sender);
    a->pin()->select(a->pin()->pathAdmin());
    a->pin()->login(bytesOf("87654321"));
    EXPECT_EQ(a->pin()->info().verifyState, 0xFF);
    EXPECT_EQ(raised([&] { a->pack()->keyGet(3); }), java() ? 0x6900 : NO_ERROR);
}

TEST_P(PinTranscript, OtherPinsLogInWhereTheCardStands) {
    ScriptedSender sender;
    javatest::expectFipsProbe(sender, f(), false);
    expectSalt(sender);
    sender.expect(challenge(), CHALLENGE + " 90 00");
    // Only the Minsa applet selects the PIN's directory for every PIN.
    if (!java()) expectAppDir(sender);
    // Reference FE gets the slot-3 MAC on both families.
    sender.expect(login("FE", macOf("1234", 3)), "90 00");
    auto a = applet(sender);
    a->pin()->select(a->pin()->pathGlobal());
    a->pin()->login(bytesOf("1234"));
}

TEST_P(PinTranscript, ChangeSendsTheNewKeyThenTheMarker) {
    MaskedScript script;
    expectUserSelect(script, false);
    expectSalt(script);
    if (!java()) expectAppDir(script);
    // The change carries the new PIN's slot-3 key in hex, sent to reference 11 after the salt is
    // read.
    script.expect(std::string(f().change) + " 11 1A 10 18 " + keyOf("5678", 3), "90 00");
    script.expect(marker(), "90 00");
    auto a = applet(script);
    a->pin()->select(a->pin()->pathUser());
    a->pin()->change(bytesOf("5678"));
    // With a four-byte marker prefix, as the Java transcript below spells out, byte 7 is the first
    // of the sixteen random bytes; only its lowest bit is pinned.
    EXPECT_EQ(script.sent().back()[7] & 0x01, 0x01);
    // The slots hold the new PIN's keys.
    EXPECT_EQ(toHex(a->pack()->keyGet(1)), keyOf("5678", 1));
}

TEST_P(PinTranscript, ARefusedChangeSendsNoMarker) {
    ScriptedSender sender;
    expectUserSelect(sender, false);
    expectSalt(sender);
    if (!java()) expectAppDir(sender);
    // No marker step is scripted, so any marker sent after the refusal would fail the strict
    // ScriptedSender; 69 82 comes back as 0x6900.
    sender.expect(std::string(f().change) + " 11 1A 10 18 " + keyOf("5678", 3), "69 82");
    auto a = applet(sender);
    a->pin()->select(a->pin()->pathUser());
    EXPECT_EQ(raised([&] { a->pin()->change(bytesOf("5678")); }), 0x6900);
}

TEST(JavaPinTranscript, TheAdministratorChangesToAnMd5Key) {
    const std::string key = toHex(simcards::javaCardAdminKey(bytesOf("11112222")));
    MaskedScript script;
    javatest::expectFipsProbe(script, javatest::JAVA_BYTES, false);
    script.expect("00 A4 08 04 02 66 66 00", javatest::DIRECTORY_ANSWER);
    script.expect("80 07 00 21 " + STATE_QUERY, "23 01 05 06 01 05 20 01 01 90 00");
    // The admin change sends the MD5 key with no salt read, and slot 0 stays empty afterward.
    script.expect("80 0F 00 21 1A 10 18 " + key, "90 00");
    script.expect("80 1B 00 00 12 10 10" + MARKER_RANDOM, "90 00");
    CAppletJava java(&script);
    java.pin()->select(java.pin()->pathAdmin());
    java.pin()->change(bytesOf("11112222"));
    EXPECT_EQ(raised([&] { java.pack()->keyGet(0); }), 0x6900);
}

TEST(JavaPinTranscript, UnblockSetsTheUserPinsKeyWhateverIsSelected) {
    MaskedScript script;
    javatest::expectFipsProbe(script, javatest::JAVA_BYTES, false);
    script.expect("00 A4 08 04 02 66 66 00", javatest::DIRECTORY_ANSWER);
    script.expect("80 07 00 21 " + STATE_QUERY, "23 01 05 06 01 05 20 01 01 90 00");
    javatest::expectSalt(script, javatest::JAVA_BYTES, SALT);
    // The admin PIN is selected, yet the unblock targets reference 11 with the slot-3 key of the
    // new user PIN, and the marker follows.
    script.expect("80 13 00 11 1A 10 18 " + keyOf("4321", 3), "90 00");
    script.expect("80 1B 00 00 12 10 10" + MARKER_RANDOM, "90 00");
    CAppletJava java(&script);
    java.pin()->select(java.pin()->pathAdmin());
    java.pin()->unblock(bytesOf("4321"));
    EXPECT_EQ(toHex(java.pack()->keyGet(3)), keyOf("4321", 3));
}

TEST(MinsaPinTranscript, NoUnblocking) {
    ScriptedSender silent;
    // The sender has no steps, so unblock must send nothing; slot 3 keeps its earlier value.
    CAppletMinsa minsa(&silent);
    minsa.pack()->keySet(3, bytes(24, 0x33));
    EXPECT_EQ(raised([&] { minsa.pin()->unblock(bytesOf("4321")); }), 0xFACE);
    EXPECT_EQ(minsa.pack()->keyGet(3), bytes(24, 0x33));
}

// The applet selected again ends the card's login; the master file follows. A logout whose
// applet select fails says so: the card may still hold the PIN verified.
TEST_P(PinTranscript, LogoutEmptiesTheKeysWhateverTheSelect) {
    // Three outcomes: both selects succeed; the master file select fails (0x6A82); or the applet
    // select fails, so no master file select is sent and 0x6A82 comes back.
    const struct {
        const char* applet;
        const char* masterFile;
        int code;
    } cases[] = {
        {"90 00", "90 00", NO_ERROR},
        {"90 00", "6A 82", 0x6A82},
        {"6A 82", nullptr, 0x6A82},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.applet) + " / " + (c.masterFile ? c.masterFile : "-"));
        ScriptedSender sender;
        expectUserSelect(sender, false, "23 01 03 06 01 05 20 01 01 90 00");
        sender.expect(f().selectApplet, c.applet);
        if (c.masterFile) sender.expect(f().selectMf, c.masterFile);
        auto a = applet(sender);
        a->pin()->select(a->pin()->pathUser());
        a->pack()->keySet(0, bytes(24, 0x11));
        a->pack()->keySet(4, bytes(24, 0x44));
        EXPECT_EQ(raised([&] { a->pin()->logout(); }), c.code);
        // Whatever the selects return, the state is reset to 0 and slots 0 and 4 are emptied,
        // giving 0x6900 on read.
        EXPECT_EQ(a->pin()->info().verifyState, 0);
        EXPECT_EQ(raised([&] { a->pack()->keyGet(0); }), 0x6900);
        EXPECT_EQ(raised([&] { a->pack()->keyGet(4); }), 0x6900);
    }
}
