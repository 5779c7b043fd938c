// The Velt PIN facet byte for byte: paths, PIN state and the host's tries from the attempts
// file, challenge logins with keys checked against OpenSSL, the attempts-file updates, the
// changes, the unblock and the logout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apppin/pin_velt.h"
#include "cards/velt_card_keys.h"
#include "support/raised.h"
#include "velt_script.h"

using namespace libapdu;
using namespace velt_script;
using namespace testing_support;

namespace {

// Scripts the Velt PIN facet's exact command exchange on a token set up with expected commands and
// answers. Each test queues answers with expect, then calls select, login, change, unblock,
// challengeGet or logout. It then checks the raised status, the record from info() and the pack's
// key slots. The helpers below queue the recurring sequences in the order the facet sends them:
// the state query and tries pair on select, the 20-byte salt read, and a login's challenge,
// application select and EXTERNAL AUTHENTICATE. knowMode picks the mode before first use, and FIPS
// mode changes paths, file identifiers and the pair's offset.
const bytes CHALLENGE = hex("C1 C2 C3 C4 C5 C6 C7 C8");
const std::string PIN = "1234";
const std::string NEW_PIN = "5678";

// The salt the card keeps; outside FIPS mode it begins with the tries pairs.
bytes saltWith(const bytes& pairs) {
    // Twenty bytes, as many as expectSalt reads; the pairs overwrite the start, so more than 20
    // bytes would run past the end. For "02 05" the salt is 02 05 followed by eighteen 5C bytes.
    bytes salt = repeat(0x5C, 20);
    std::copy(pairs.begin(), pairs.end(), salt.begin());
    return salt;
}

// A reference dynamic_cast: a pin facet of any other class throws std::bad_cast rather than
// yielding null.
CPinVelt& velt(Token& t) { return dynamic_cast<CPinVelt&>(t.pin()); }

bool hasKey(IAppPack& pack, std::size_t slot) {
    // keyGet raises on an empty slot, so a slot holds a key exactly when the call completes with
    // no error.
    return raised([&] { pack.keyGet(slot); }) == NO_ERROR;
}

// select(path) with the given GET DATA answer and, for the user and administrator PINs, the
// attempts file's pair at the mode's offset.
void expectSelect(Token& t, bool fips, const std::string& state, const std::string& pairRead,
                  const std::string& pair) {
    t.expect(PIN_STATE, state);
    // Callers pass an empty read for PINs whose select does not touch the attempts file; only the
    // state answer is queued then.
    if (pairRead.empty()) return;
    // The attempts file is 0x0F in FIPS mode and 0x04 otherwise, 48 bytes in both; the two-byte
    // pair read comes only after its select.
    t.expect(fips ? SELECT_FIPS_ATTEMPTS : SELECT_ATTEMPTS, fileFcp(fips ? 0x0F : 0x04, 48, 0, 0))
        .expect(pairRead, pair);
}

// keyGen's salt read.
void expectSalt(Token& t, bool fips, const bytes& salt) {
    t.expect(fips ? SELECT_FIPS_ATTEMPTS : SELECT_ATTEMPTS, fileFcp(fips ? 0x0F : 0x04, 48, 0, 0));
    // The salt is read from offset 0 in both modes, unlike the pair, which FIPS mode reads at
    // 0x29.
    t.card.expect(hex(readBinary(0, 20)), join({salt, hex(OK)}));
}

// The challenge, the PIN's directory and EXTERNAL AUTHENTICATE with the MAC under `key`.
void expectProof(Token& t, bool fips, u8 p2, const bytes& key, const std::string& sw) {
    // CHALLENGE is eight bytes, the 08 length that the EXTERNAL AUTHENTICATE below carries.
    t.card.expect(hex(GET_CHALLENGE), join({CHALLENGE, hex(OK)}));
    // Application directory 0x5000 in FIPS mode, 0x6666 otherwise.
    t.expect(fips ? SELECT_FIPS_APPLICATION : SELECT_APPLICATION,
             dirFcp(fips ? 0x5000 : 0x6666, 0));
    // P2 names the PIN: 0x81 user, 0x85 administrator, 0x91 FIPS user in the tests below. The
    // expected MAC comes from the simulated card's helper, so the key the facet derives must match
    // it byte for byte.
    t.card.expect(
        join({hex("00 82 00"), bytes{p2}, hex("08"), simcards::veltResponse(key, CHALLENGE)}),
        hex(sw));
}

}  // namespace

TEST(VeltPin, PathsOfBothModes) {
    Token t;
    // A default token in normal mode has user and administrator PINs, with pairs at offsets 0 and
    // 2.
    t.knowMode(false);
    CPinVelt& p = velt(t);
    EXPECT_EQ(p.pathUser(), path{0x0001});
    EXPECT_EQ(p.pathAdmin(), path{0x0005});
    for (const path* empty : {&p.pathGlobal(), &p.pathEnc(), &p.pathSig(), &p.pathUser2(),
                              &p.pathEnc2(), &p.pathSig2()})
        EXPECT_TRUE(empty->empty());
    EXPECT_EQ(p.offset_userpin(), 0);
    EXPECT_EQ(p.offset_adminpin(), 2);

    // A token made with VELT42_ATR in FIPS mode has user, encryption and signature PINs and a
    // second set of each. It has no administrator or global PIN, and the user pair sits at 0x29.
    Token f(VELT42_ATR);
    f.knowMode(true);
    CPinVelt& q = velt(f);
    EXPECT_EQ(q.pathUser(), path{0x0011});
    EXPECT_TRUE(q.pathAdmin().empty());
    EXPECT_TRUE(q.pathGlobal().empty());
    EXPECT_EQ(q.pathEnc(), path{0x0012});
    EXPECT_EQ(q.pathSig(), path{0x0013});
    EXPECT_EQ(q.pathUser2(), path{0x001A});
    EXPECT_EQ(q.pathEnc2(), path{0x001B});
    EXPECT_EQ(q.pathSig2(), path{0x001C});
    EXPECT_EQ(q.offset_userpin(), 0x29);
    EXPECT_EQ(q.offset_adminpin(), 2);

    EXPECT_EQ(t.pin().encoding(), 3);
    // External login is not offered in this mode and raises 0xFACE.
    EXPECT_EQ(raised([&] { t.pin().externalLogin(bytesOf(PIN)); }), 0xFACE);
}

TEST(VeltPin, SelectReadsTheStateAndTheHostsTries) {
    struct Case {
        std::string name;
        bool fips;
        path p;
        std::string state;
        std::string pairRead;  // empty: the attempts file is not read
        std::string pair;
        CPinInfo expected;
    };
    // Tries come from the pair as (left, maximum), so "02 05" gives 2 of 5, and stay 0xFF when no
    // pair is read. "05 01", "05" and "11" make the user, administrator and FIPS user verified
    // (0xFF), and an empty answer gives 0. The FIPS encryption PIN stays 0 with "11", and the
    // unknown path 0007 reports 0xFF.
    const std::vector<Case> cases = {
        {"user, verified",
         false,
         {0x0001},
         "05 01 90 00",
         readBinary(0, 2),
         "02 05 90 00",
         {4, 16, 2, 5, 0xFF}},
        {"user, not verified",
         false,
         {0x0001},
         OK,
         readBinary(0, 2),
         "03 03 90 00",
         {4, 16, 3, 3, 0}},
        {"administrator",
         false,
         {0x0005},
         "05 90 00",
         readBinary(2, 2),
         "04 05 90 00",
         {4, 16, 4, 5, 0xFF}},
        {"attempts file missing", false, {0x0001}, OK, "", "", {4, 16, 0xFF, 0xFF, 0}},
        {"FIPS user",
         true,
         {0x0011},
         "11 90 00",
         readBinary(0x29, 2),
         "01 03 90 00",
         {4, 16, 1, 3, 0xFF}},
        {"FIPS encryption PIN: no file",
         true,
         {0x0012},
         "11 90 00",
         "",
         "",
         {4, 16, 0xFF, 0xFF, 0}},
        {"other path", false, {0x0007}, "07 90 00", "", "", {4, 16, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Token t;
        t.knowMode(c.fips);
        // Only this case needs a select answered NOT_FOUND, which expectSelect cannot queue; the
        // tries then stay 0xFF.
        if (c.name == "attempts file missing") {
            t.expect(PIN_STATE, c.state).expect(SELECT_ATTEMPTS, NOT_FOUND);
        } else {
            expectSelect(t, c.fips, c.state, c.pairRead, c.pair);
        }
        t.pin().select(c.p);
        const CPinInfo i = t.pin().info();
        EXPECT_EQ(i.minLength, c.expected.minLength);
        EXPECT_EQ(i.maxLength, c.expected.maxLength);
        EXPECT_EQ(i.triesLeft, c.expected.triesLeft);
        EXPECT_EQ(i.triesMax, c.expected.triesMax);
        EXPECT_EQ(i.verifyState, c.expected.verifyState);
    }

    // A refused state query leaves the default record; an empty path names no PIN.
    Token t;
    t.knowMode(false);
    // The card's 6A 88 is raised as 0x6A82, and the record keeps its defaults, verifyState 0x10
    // and maxLength 0.
    t.expect(PIN_STATE, "6A 88");
    EXPECT_EQ(raised([&] { t.pin().select({0x0001}); }), 0x6A82);
    EXPECT_EQ(t.pin().info().verifyState, 0x10);
    EXPECT_EQ(t.pin().info().maxLength, 0);
    // An empty path raises 0x6B00 with nothing queued.
    EXPECT_EQ(raised([&] { t.pin().select({}); }), 0x6B00);
}

TEST(VeltPin, LoginKeepsTheHostsTriesAsTheCardAnswered) {
    struct Case {
        std::string name;
        std::string sw;
        bytes pairBefore;
        std::string written;  // empty: nothing written back
        int code;
        u8 triesLeft;
    };
    // With pair 02 05, an accepted PIN writes 05 05 back and tries read 5, and a plain 63 00
    // writes 01 05 and tries read 1. At 00 05 there is nothing to lower. 63 C2 means the card
    // counted itself, so the pair is left alone and the select's 2 stays; 69 83 maps to 0x6983
    // with nothing written.
    const std::vector<Case> cases = {
        {"accepted, tries back to the maximum", OK, hex("02 05"), "05 05", NO_ERROR, 5},
        {"accepted, nothing to restore", OK, hex("05 05"), "", NO_ERROR, 5},
        {"wrong PIN: one try less", "63 00", hex("02 05"), "01 05", 0x6300, 1},
        {"wrong PIN with no try left", "63 00", hex("00 05"), "", 0x6300, 0},
        {"wrong PIN counted by the card", "63 C2", hex("02 05"), "", 0x6300, 2},
        {"blocked", "69 83", hex("02 05"), "", 0x6983, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Token t;
        t.knowMode(false);
        expectSelect(t, false, OK, readBinary(0, 2), toHex(join({c.pairBefore, hex(OK)})));
        t.pin().select({0x0001});

        // The salt starts with the same pair the attempts file holds, as outside FIPS mode.
        const bytes salt = saltWith(c.pairBefore);
        expectSalt(t, false, salt);
        expectProof(t, false, 0x81, simcards::veltPinKey(bytesOf(PIN)), c.sw);
        // After the card answers, the facet reselects the attempts file and rereads the pair
        // before any write.
        t.expect(SELECT_ATTEMPTS, fileFcp(0x04, 48, 0, 0))
            .expect(readBinary(0, 2), toHex(join({c.pairBefore, hex(OK)})));
        if (!c.written.empty()) t.expect("00 D6 00 00 02 " + c.written, OK);
        EXPECT_EQ(raised([&] { t.pin().login(bytesOf(PIN)); }), c.code);
        EXPECT_EQ(t.pin().info().triesLeft, c.triesLeft);
        EXPECT_EQ(t.pin().info().verifyState, c.code == NO_ERROR ? 0xFF : 0);
        // The keys come from the salt as it was before the counters were rewritten.
        EXPECT_EQ(t.pack().keyGet(0), simcards::veltPinKey(bytesOf(PIN)));
        EXPECT_EQ(t.pack().keyGet(1), simcards::veltSaltKey(bytesOf(PIN), salt, 1));
        EXPECT_EQ(t.pack().keyGet(3), simcards::veltSaltKey(bytesOf(PIN), salt, 3));
    }
}

TEST(VeltPin, AnAttemptsFileThatFailsLeavesTheCardToDecide) {
    // Each failure of the attempts file is crossed with an accepted and a refused PIN, six runs in
    // all.
    enum Failure { MISSING, UNREADABLE, WRITE_REFUSED };
    for (Failure failure : {MISSING, UNREADABLE, WRITE_REFUSED}) {
        for (const std::string& sw : {std::string(OK), std::string("63 00")}) {
            SCOPED_TRACE(sw + " " + std::to_string(failure));
            const bool accepted = sw == OK;
            Token t;
            t.knowMode(false);
            expectSelect(t, false, OK, readBinary(0, 2), "02 05 90 00");
            t.pin().select({0x0001});
            expectSalt(t, false, saltWith(hex("02 05")));
            expectProof(t, false, 0x81, simcards::veltPinKey(bytesOf(PIN)), sw);
            if (failure == MISSING) {
                t.expect(SELECT_ATTEMPTS, NOT_FOUND);
            } else if (failure == UNREADABLE) {
                t.expect(SELECT_ATTEMPTS, fileFcp(0x04, 48, 0, 0))
                    .expect(readBinary(0, 2), "69 82");
            } else {
                t.expect(SELECT_ATTEMPTS, fileFcp(0x04, 48, 0, 0))
                    .expect(readBinary(0, 2), "02 05 90 00")
                    .expect("00 D6 00 00 02 " + std::string(accepted ? "05 05" : "01 05"),
                            "65 81");
            }
            // The card's answer alone decides; the tries the select read stay.
            EXPECT_EQ(raised([&] { t.pin().login(bytesOf(PIN)); }), accepted ? NO_ERROR : 0x6300);
            EXPECT_EQ(t.pin().info().triesLeft, 2);
            EXPECT_EQ(t.pin().info().verifyState, accepted ? 0xFF : 0);
        }
    }
}

TEST(VeltPin, FipsLoginProvesTheSaltKey) {
    Token t;
    t.knowMode(true);
    expectSelect(t, true, OK, readBinary(0x29, 2), "03 03 90 00");
    t.pin().select({0x0011});
    // No pair at the salt's start: FIPS mode keeps the tries at 0x29 of its own file.
    const bytes salt = repeat(0x90, 20);
    expectSalt(t, true, salt);
    // In FIPS mode the proof uses the salt key with index 1, not the PIN key, under P2 0x91.
    expectProof(t, true, 0x91, simcards::veltSaltKey(bytesOf(PIN), salt, 1), OK);
    t.expect(SELECT_FIPS_ATTEMPTS, fileFcp(0x0F, 48, 0, 0))
        .expect(readBinary(0x29, 2), "03 03 90 00");
    t.pin().login(bytesOf(PIN));
    EXPECT_EQ(t.pin().info().verifyState, 0xFF);

    // Without a salt there is no key to prove it with: nothing more is sent.
    t.expect(SELECT_FIPS_ATTEMPTS, NOT_FOUND);
    // The PIN stays selected from the first login, so no new select is queued before this one.
    EXPECT_EQ(raised([&] { t.pin().login(bytesOf(PIN)); }), 0x6900);
    EXPECT_TRUE(hasKey(t.pack(), 0));
    EXPECT_FALSE(hasKey(t.pack(), 1));
    EXPECT_FALSE(hasKey(t.pack(), 3));
}

TEST(VeltPin, WithoutASaltANormalLoginUsesTheMd5KeyAlone) {
    Token t;
    t.knowMode(false);
    expectSelect(t, false, OK, readBinary(0, 2), "02 05 90 00");
    t.pin().select({0x0001});
    // A 10-byte attempts file is shorter than the 20-byte salt, so no salt read follows its
    // select.
    t.expect(SELECT_ATTEMPTS, fileFcp(0x04, 10, 0, 0));
    expectProof(t, false, 0x81, simcards::veltPinKey(bytesOf(PIN)), OK);
    t.expect(SELECT_ATTEMPTS, fileFcp(0x04, 10, 0, 0))
        .expect(readBinary(0, 2), "02 05 90 00")
        .expect("00 D6 00 00 02 05 05", OK);
    t.pin().login(bytesOf(PIN));
    EXPECT_FALSE(hasKey(t.pack(), 1));
}

TEST(VeltPin, AdministratorLoginLeavesTheSessionKeys) {
    Token t;
    t.knowMode(false);
    expectSelect(t, false, OK, readBinary(2, 2), "05 05 90 00");
    t.pin().select({0x0005});
    // A key placed in slot 1 beforehand shows that the administrator's login leaves it.
    t.pack().keySet(1, repeat(0x11, 24));
    // Administrator P2 0x85 with no salt read; the proof uses the plain PIN key.
    expectProof(t, false, 0x85, simcards::veltPinKey(bytesOf("87654321")), OK);
    t.expect(SELECT_ATTEMPTS, fileFcp(0x04, 48, 0, 0)).expect(readBinary(2, 2), "05 05 90 00");
    t.pin().login(bytesOf("87654321"));
    EXPECT_EQ(t.pack().keyGet(1), repeat(0x11, 24));
    EXPECT_FALSE(hasKey(t.pack(), 0));
}

TEST(VeltPin, LoginRefusalsBeforeAnythingIsSent) {
    Token t;
    // A fresh token with no PIN selected: an empty PIN is refused with 0x6300 before the missing
    // selection is reported as 0x6B00.
    EXPECT_EQ(raised([&] { t.pin().login({}); }), 0x6300);
    EXPECT_EQ(raised([&] { t.pin().login(bytesOf(PIN)); }), 0x6B00);
}

TEST(VeltPin, Challenge) {
    Token t;
    t.card.expect(hex(GET_CHALLENGE), join({CHALLENGE, hex(OK)}));
    EXPECT_EQ(t.pin().challengeGet(), CHALLENGE);
    // Seven bytes instead of eight raise 0x6281; 69 85 is raised as 0x6900.
    t.expect(GET_CHALLENGE, "C1 C2 C3 C4 C5 C6 C7 90 00");
    EXPECT_EQ(raised([&] { t.pin().challengeGet(); }), 0x6281);
    t.expect(GET_CHALLENGE, "69 85");
    EXPECT_EQ(raised([&] { t.pin().challengeGet(); }), 0x6900);
}

TEST(VeltPin, ChangeSendsTheNewPinsKey) {
    struct Case {
        std::string name;
        path p;
        std::string p2;
        std::string sw;
        int code;
    };
    // The command is 00 24 01 with the PIN's P2 and 0x18 bytes, the 24-byte key of the new PIN. 69
    // 82 is reported as 0x6300 and 6A 88 as 0x6A82.
    const std::vector<Case> cases = {
        {"user", {0x0001}, "81", OK, NO_ERROR},
        {"administrator", {0x0005}, "85", OK, NO_ERROR},
        {"not verified", {0x0001}, "81", "69 82", 0x6300},
        {"other refusal", {0x0001}, "81", "6A 88", 0x6A82},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Token t;
        t.knowMode(false);
        const bool admin = c.p == path{0x0005};
        expectSelect(t, false, OK, readBinary(admin ? 2 : 0, 2), "03 03 90 00");
        t.pin().select(c.p);
        // A key in slot 4 shows whether the change clears it.
        t.pack().keySet(4, repeat(0x44, 24));
        // User then administrator pair at the salt's start; only the user's change reads it.
        const bytes salt = saltWith(hex("03 03 05 05"));
        if (!admin) expectSalt(t, false, salt);
        t.expect(SELECT_APPLICATION, dirFcp(0x6666, 0));
        t.card.expect(
            join({hex("00 24 01"), hex(c.p2), hex("18"), simcards::veltPinKey(bytesOf(NEW_PIN))}),
            hex(c.sw));
        EXPECT_EQ(raised([&] { t.pin().change(bytesOf(NEW_PIN)); }), c.code);
        // The administrator's change leaves the slots; the user's fills them with the new keys.
        EXPECT_EQ(hasKey(t.pack(), 4), admin);
        if (!admin) {
            // Checked for refused changes too: the user's slot 3 holds the new PIN's key even
            // after 69 82 or 6A 88.
            EXPECT_EQ(t.pack().keyGet(3), simcards::veltSaltKey(bytesOf(NEW_PIN), salt, 3));
        }
    }
}

TEST(VeltPin, ChangeRefusals) {
    Token t;
    t.knowMode(false);
    // Outside FIPS mode the empty PIN is refused before the missing selection.
    EXPECT_EQ(raised([&] { t.pin().change({}); }), 0x6300);
    EXPECT_EQ(raised([&] { t.pin().change(bytesOf(NEW_PIN)); }), 0x6B00);
    Token f;
    f.knowMode(true);
    // Every FIPS change raises 0xFACE, even with an empty PIN, so the mode is checked first.
    EXPECT_EQ(raised([&] { f.pin().change(bytesOf(NEW_PIN)); }), 0xFACE);
    EXPECT_EQ(raised([&] { f.pin().change({}); }), 0xFACE);
}

TEST(VeltPin, UnblockPutsThePinObjectAndRestoresTheHostsTries) {
    for (const path& selected : {path{0x0001}, path{0x0005}}) {
        Token t;
        t.knowMode(false);
        // Pair 00 03 is a PIN with no tries left.
        expectSelect(t, false, OK, readBinary(selected.back() == 5 ? 2 : 0, 2), "00 03 90 00");
        t.pin().select(selected);
        const bytes salt = saltWith(hex("00 03 05 05"));
        expectSalt(t, false, salt);
        t.expect(SELECT_APPLICATION, dirFcp(0x6666, 0));
        // PUT DATA of the PIN object, ending in the 0x18-byte key of the new PIN.
        t.card.expect(
            join({hex("00 DA 01 6E 2C 83 02 00 01 85 08 02 0F 82 0F FF FF 00 00 86 02 00 01 8F 18"),
                  simcards::veltPinKey(bytesOf(NEW_PIN))}),
            hex(OK));
        // Both selections reset the pair at offset 0, the user's, from 00 03 to 03 03.
        t.expect(SELECT_ATTEMPTS, fileFcp(0x04, 48, 0, 0))
            .expect(readBinary(0, 2), "00 03 90 00")
            .expect("00 D6 00 00 02 03 03", OK);
        t.pin().unblock(bytesOf(NEW_PIN));
        // Slot 1 then holds the new PIN's salt key with index 1.
        EXPECT_EQ(t.pack().keyGet(1), simcards::veltSaltKey(bytesOf(NEW_PIN), salt, 1));
    }
    // The counters cannot be reset: the error passes, the PIN is already new on the card.
    Token t;
    t.knowMode(false);
    expectSalt(t, false, saltWith(hex("00 03 05 05")));
    t.expect(SELECT_APPLICATION, dirFcp(0x6666, 0));
    t.card.expect(
        join({hex("00 DA 01 6E 2C 83 02 00 01 85 08 02 0F 82 0F FF FF 00 00 86 02 00 01 8F 18"),
              simcards::veltPinKey(bytesOf(NEW_PIN))}),
        hex(OK));
    t.expect(SELECT_ATTEMPTS, NOT_FOUND);
    // This token has no PIN selected, yet the unblock is still sent; the missing file is raised as
    // 0x6A82.
    EXPECT_EQ(raised([&] { t.pin().unblock(bytesOf(NEW_PIN)); }), 0x6A82);
}

TEST(VeltPin, LogoutEmptiesTheKeysWhateverTheSelect) {
    struct Case {
        std::string answer;
        int code;
    };
    // A successful MF select and a 6F 00 answer, which is raised as 0x6F00.
    for (const Case& c : {Case{dirFcp(0x3F00, 0), NO_ERROR}, Case{"6F 00", 0x6F00}}) {
        SCOPED_TRACE(c.answer);
        Token t;
        t.pack().keySet(0, repeat(0x01, 24));
        t.pack().keySet(3, repeat(0x03, 24));
        t.expect(SELECT_MF, c.answer);
        EXPECT_EQ(raised([&] { t.pin().logout(); }), c.code);
        EXPECT_EQ(t.pin().info().verifyState, 0);
        // Slot 1 was never filled; it is checked alongside 0 and 3.
        for (std::size_t slot : {0u, 1u, 3u}) EXPECT_FALSE(hasKey(t.pack(), slot));
    }
}
