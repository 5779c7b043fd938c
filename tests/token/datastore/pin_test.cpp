// The DataStore PIN facet: the PIN state read from the status record, the commands byte for
// byte, the length checks before anything is sent, and the state kept around login, logout
// and select.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "applet_datastore.h"
#include "apppin/pin_datastore.h"
#include "datastore_script.h"
#include "support/freed_memory.h"
#include "support/raised.h"
#include "support/scripted_sender.h"

using namespace libapdu;
using namespace datastore_script;
using namespace testing_support;

namespace {

struct PinFields {
    u8 verified, used, max, minLength, maxLength;
};

// A status record of `length` data bytes with the given fields for PINs 1, 2 and 3.
bytes statusWith(std::size_t length, const PinFields (&pins)[3]) {
    // The 0xCC fill marks unused bytes. Each field is a run of three bytes, one per PIN, starting
    // at 7, 10, 13, 16 and 19, so all fields end by 21 and a 30-byte record holds them.
    bytes r(length, 0xCC);
    for (int i = 0; i < 3; ++i) {
        r[7 + i] = pins[i].verified;
        r[10 + i] = pins[i].used;
        r[13 + i] = pins[i].max;
        r[16 + i] = pins[i].minLength;
        r[19 + i] = pins[i].maxLength;
    }
    return join({r, hex("90 00")});
}

// PIN 3 has used 5 tries of 3, to show the wrap, and PIN 2 alone is verified.
const PinFields FIELDS[3] = {{0, 1, 3, 4, 8}, {1, 0, 5, 6, 12}, {0, 5, 3, 2, 4}};

bytes standardStatus() { return statusWith(30, FIELDS); }

struct Pin : Transcript {
    IAppPin& pin = *applet.pin();

    // select reads the status record, so a STATUS answer has to be scripted before each select.
    void select(const path& p) {
        card.expect(hex(STATUS), standardStatus());
        pin.select(p);
    }
};

// Compares only the five fields these tests check.
bool same(const CPinInfo& a, const CPinInfo& b) {
    return a.minLength == b.minLength && a.maxLength == b.maxLength && a.triesLeft == b.triesLeft &&
           a.triesMax == b.triesMax && a.verifyState == b.verifyState;
}

}  // namespace

TEST(DataStorePin, PathsEncodingAndWhatTheFamilyDoesNotOffer) {
    Pin t;
    EXPECT_EQ(t.pin.pathUser(), path{0x0001});
    EXPECT_EQ(t.pin.pathAdmin(), path{0x0002});
    EXPECT_EQ(t.pin.pathGlobal(), path{0x0003});
    EXPECT_EQ(t.pin.encoding(), 2);
    EXPECT_EQ(raised([&] { t.pin.externalLogin(hex("01")); }), 0xFACE);
    EXPECT_EQ(raised([&] { t.pin.unblock(hex("01")); }), 0xFACE);
    EXPECT_EQ(raised([&] { t.pin.challengeGet(); }), 0xFACE);
    EXPECT_TRUE(same(t.pin.info(), CPinInfo()));
}

TEST(DataStorePin, EachPinsFieldsFromBothRecordLengths) {
    struct Case {
        path p;
        CPinInfo expected;
    };
    // Tries left is max minus used, 3 − 1 = 2 for PIN 1. A verified byte of 1 gives verify state
    // 0xFF, and 0 gives 0x00. The figures read as min length, max length, tries left, tries max
    // and verify state.
    const std::vector<Case> cases = {
        {{0x0001}, {4, 8, 2, 3, 0x00}},
        {{0x0002}, {6, 12, 5, 5, 0xFF}},
        // More tries used than allowed: the difference is taken modulo 256.
        {{0x0003}, {2, 4, 0xFE, 3, 0x00}},
        // Only the last element counts.
        {{0x3F00, 0x0002}, {6, 12, 5, 5, 0xFF}},
    };
    for (std::size_t length : {30u, 34u}) {
        for (const Case& c : cases) {
            Pin t;
            t.card.expect(hex(STATUS), statusWith(length, FIELDS));
            t.pin.select(c.p);
            EXPECT_TRUE(same(t.pin.info(), c.expected)) << length << " " << c.p.back();
        }
    }
}

TEST(DataStorePin, SelectRefusals) {
    struct Case {
        std::string name;
        path p;
        std::string answer;
        int code;
        bool sent;
    };
    // Only 30 and 34 bytes pass, and 32 raises 0x6281; the refused record 69 85 raises 0x6900. PIN
    // references 0 and 4 are refused with 0x6B00 only after STATUS has been exchanged, while an
    // empty path is refused before anything is sent.
    const std::vector<Case> cases = {
        {"record of 32 bytes", {0x0001}, toHex(statusWith(32, FIELDS)), 0x6281, true},
        {"record refused", {0x0001}, "69 85", 0x6900, true},
        {"PIN 4, after the status exchange", {0x0004}, toHex(standardStatus()), 0x6B00, true},
        {"PIN 0", {0x0000}, toHex(standardStatus()), 0x6B00, true},
        {"empty path", {}, "", 0x6B00, false},
    };
    for (const Case& c : cases) {
        Pin t;
        // PIN 2 is selected first, so the check below shows that a failed select which sent STATUS
        // drops the earlier selection back to a default info.
        t.select({0x0002});
        if (c.sent) t.card.expect(STATUS, c.answer);
        EXPECT_EQ(raised([&] { t.pin.select(c.p); }), c.code) << c.name;
        if (c.sent) {
            EXPECT_TRUE(same(t.pin.info(), CPinInfo())) << c.name;
        }
    }
}

TEST(DataStorePin, CommandsCarryTheSelectedReference) {
    Pin t;
    t.select(t.pin.pathUser());
    // Login data is the reference, 00 for the user PIN, then the PIN's length and bytes, so Lc is
    // length + 2. Change adds a trailing 00, and logout sends no data.
    t.card.expect("80 10 10 00 06 00 04 31 32 33 34", OK)
        .expect("80 10 20 00 06 00 04 35 36 37 38 00", OK)
        .expect("80 10 30 00 00 00", OK);
    t.pin.login(hex("31 32 33 34"));
    t.pin.change(hex("35 36 37 38"));
    t.pin.logout();

    t.select(t.pin.pathAdmin());
    // The admin PIN, path 0002, goes out as reference 01: in both cases shown the reference is the
    // path's number minus one.
    t.card.expect("80 10 10 00 08 01 06 31 32 33 34 35 36", OK)
        .expect("80 10 20 00 08 01 06 36 35 34 33 32 31 00", OK);
    t.pin.login(hex("31 32 33 34 35 36"));
    t.pin.change(hex("36 35 34 33 32 31"));
}

TEST(DataStorePin, NoPinIsLeftInFreedMemory) {
    // PINs of 7 bytes and more used to outgrow the change command's buffer at its last byte,
    // leaving a copy of the new PIN behind, unwiped.
    const bytes pins[] = {hex("A5 5A C3 3C 96 69 0F"), hex("A5 5A C3 3C 96 69 0F F0")};
    // Each length, 7 and 8 bytes, runs login and change under separate watches, so a finding
    // points at one command.
    for (const bytes& newPin : pins) {
        SCOPED_TRACE(toHex(newPin));
        Pin t;
        t.select(t.pin.pathUser());
        t.card.expect("80 10 10 00 " + b(static_cast<unsigned>(newPin.size() + 2)) + " 00 " +
                          b(static_cast<unsigned>(newPin.size())) + " " + toHex(newPin),
                      OK)
            .expect("80 10 20 00 " + b(static_cast<unsigned>(newPin.size() + 2)) + " 00 " +
                        b(static_cast<unsigned>(newPin.size())) + " " + toHex(newPin) + " 00",
                    OK);
        {
            FreedMemoryWatch watch(newPin);
            t.pin.login(newPin);
            EXPECT_FALSE(watch.sawSecret()) << "login";
        }
        FreedMemoryWatch watch(newPin);
        t.pin.change(newPin);
        EXPECT_FALSE(watch.sawSecret()) << "change";
    }
}

TEST(DataStorePin, APinLongerThanTheSelectedOneAllowsIsRefusedBeforeSending) {
    Pin t;
    // Before any select the PIN allows no byte at all, and no PIN is chosen.
    EXPECT_EQ(raised([&] { t.pin.login(hex("31")); }), 0x6B00);
    // An empty PIN is refused before any select too, with no command scripted.
    EXPECT_EQ(raised([&] { t.pin.login(bytes()); }), 0x6B00);
    EXPECT_EQ(raised([&] { t.pin.change(hex("31")); }), 0x6B00);

    t.select({0x0001});  // at most 8 bytes
    t.card.expect("80 10 10 00 0A 00 08 31 31 31 31 31 31 31 31", OK);
    t.pin.login(bytes(8, 0x31));
    // PIN 1 allows at most 8 bytes, so 9 are refused for both login and change with nothing
    // scripted.
    EXPECT_EQ(raised([&] { t.pin.login(bytes(9, 0x31)); }), 0x6B00);
    EXPECT_EQ(raised([&] { t.pin.change(bytes(9, 0x31)); }), 0x6B00);
}

TEST(DataStorePin, ALengthTheCommandCannotCarryIsRefused) {
    const PinFields wide[3] = {{0, 0, 3, 1, 255}, {0, 0, 3, 1, 255}, {0, 0, 3, 1, 255}};
    Pin t;
    // Every PIN allows 255 bytes here, leaving the one-byte Lc as the only limit.
    t.card.expect(hex(STATUS), statusWith(30, wide));
    t.pin.select({0x0001});
    // 253 PIN bytes plus the reference and length bytes fill Lc FF; 254 would need 256.
    t.card.expect(join({hex("80 10 10 00 FF 00 FD"), bytes(253, 0x31)}), hex("90 00"));
    t.pin.login(bytes(253, 0x31));
    EXPECT_EQ(raised([&] { t.pin.login(bytes(254, 0x31)); }), 0x6B00);
}

// The state machine of the PIN record, step by step: what the card answers and what the
// facet reports afterwards (tries left, verify state).
TEST(DataStorePin, StateAroundLoginLogoutAndSelect) {
    struct Step {
        std::string action;  // "login", "logout" or "select"
        std::string answer;
        int code;
        u8 triesLeft;
        u16 verifyState;
    };
    // The facet counts tries itself: failed logins take 2 to 1 with 0x6300, success resets to the
    // maximum 3 with state 0xFF, and a later failure keeps 0xFF. A refused logout still clears the
    // state. A failure that leaves 0 tries raises 0x6983, and further failures stay at 0. The
    // answers' second bytes, such as 03, 05 or 07, do not set the count.
    const std::vector<Step> steps = {
        {"select", "", NO_ERROR, 2, 0x00},
        {"login", "67 03", 0x6300, 1, 0x00},
        {"login", "90 00", NO_ERROR, 3, 0xFF},
        {"login", "67 05", 0x6300, 2, 0xFF},
        {"logout", "69 85", 0x6900, 2, 0x00},
        {"login", "67 07", 0x6300, 1, 0x00},
        {"login", "67 04", 0x6983, 0, 0x00},
        {"login", "67 06", 0x6983, 0, 0x00},
        {"login", "90 00", NO_ERROR, 3, 0xFF},
        // A select reads the record again: the card's figures replace the facet's.
        {"select", "", NO_ERROR, 2, 0x00},
        {"logout", "90 00", NO_ERROR, 2, 0x00},
    };
    Pin t;
    for (const Step& s : steps) {
        if (s.action == "select") {
            t.select({0x0001});
        } else if (s.action == "login") {
            t.card.expect("80 10 10 00 06 00 04 31 32 33 34", s.answer);
            EXPECT_EQ(raised([&] { t.pin.login(hex("31 32 33 34")); }), s.code) << s.answer;
        } else {
            t.card.expect("80 10 30 00 00 00", s.answer);
            EXPECT_EQ(raised([&] { t.pin.logout(); }), s.code) << s.answer;
        }
        EXPECT_EQ(t.pin.info().triesLeft, s.triesLeft) << s.action << " " << s.answer;
        EXPECT_EQ(t.pin.info().verifyState, s.verifyState) << s.action << " " << s.answer;
    }
}

TEST(DataStorePin, AChangeLeavesTheRecordAlone) {
    Pin t;
    t.select({0x0002});
    const CPinInfo before = t.pin.info();
    // A failed change, 67 09 raised as 0x6900, leaves tries and verify state as they were.
    t.card.expect("80 10 20 00 06 01 04 31 32 33 34 00", "67 09");
    EXPECT_EQ(raised([&] { t.pin.change(hex("31 32 33 34")); }), 0x6900);
    EXPECT_TRUE(same(t.pin.info(), before));
}
