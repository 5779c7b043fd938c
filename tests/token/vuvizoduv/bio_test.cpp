// The Vuvizoduv biometric facet on scripted transcripts: the login type, the enrolled fingers
// and their public data, match on card in pieces, enrolment, erasure and the ticket login.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "applet_vuvizoduv.h"
#include "cards/vuvizoduv_ticket.h"
#include "pin_fixture.h"
#include "support/hex.h"
#include "support/raised.h"
#include "support/scripted_sender.h"
#include "vuvizoduv_fixture.h"

using namespace libapdu;
using namespace vuvtest;
using namespace testing_support;

namespace {

// Eight bytes the scripts answer GET CHALLENGE with. The ticket test builds its expected ticket
// command from the same bytes, and it refuses challenges of six or nine bytes.
const char* const CARD_CHALLENGE = "A1 A2 A3 A4 A5 A6 A7 A8";

// Deterministic filler: byte i is i*3+1 cut to eight bits (01 04 07 ...), wrapping to 00 at i =
// 85. A test can therefore rebuild the exact bytes it expects on the wire.
bytes sequence(std::size_t n) {
    bytes out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<u8>(i * 3 + 1);
    return out;
}

// Each case scripts one answer to SELECT_PRIVATE. Login types 20, 23, 24 and 25 come back as they
// are, and 21 and 00 read as 0 with no error. Answers without the expected form raise 0x6281, and
// 6A 82 passes through.
TEST(VuvizoduvBio, TheLoginTypeOfThePrivateDirectory) {
    const struct Case {
        std::string answer;
        u32 type;
        int code;
    } cases[] = {
        {privateAnswer("20"), 0x20, NO_ERROR}, {privateAnswer("23"), 0x23, NO_ERROR},
        {privateAnswer("24"), 0x24, NO_ERROR}, {privateAnswer("25"), 0x25, NO_ERROR},
        {privateAnswer("21"), 0, NO_ERROR},    {privateAnswer("00"), 0, NO_ERROR},
        {"62 03 86 01 00 90 00", 0, 0x6281},  {dfAnswer("30 02", "", ""), 0, 0x6281},
        {"6A 82", 0, 0x6A82},
    };
    for (const Case& c : cases) {
        ScriptedSender card;
        card.expect(SELECT_PRIVATE, c.answer);
        CAppletVuvizoduv applet(&card);
        u32 type = 0;
        EXPECT_EQ(raised([&] { type = applet.bio()->loginType(); }), c.code) << c.answer;
        EXPECT_EQ(type, c.type) << c.answer;
    }
}

// The cases expect the EA element's bytes less one, with a 00 left out: 01 00 03 gives 00 02.
// Elements before EA are skipped. A length longer than its bytes, or no EA at all, raises 0x6281,
// and 69 82 is raised as 0x6900.
TEST(VuvizoduvBio, EnrolledFingersAreTheCardsSlotsLessOne) {
    const struct Case {
        const char* answer;
        const char* fingers;
        int code;
    } cases[] = {
        {"EA 03 01 00 03 90 00", "00 02", NO_ERROR},
        {"EA 00 90 00", "", NO_ERROR},
        {"83 01 02 EA 02 00 0B 90 00", "0A", NO_ERROR},
        {"EA 05 01 02 90 00", "", 0x6281},
        {"83 01 02 90 00", "", 0x6281},
        {"69 82", "", 0x6900},
    };
    for (const Case& c : cases) {
        ScriptedSender card;
        card.expect("80 48 00 00 00", c.answer);
        CAppletVuvizoduv applet(&card);
        bytes fingers;
        EXPECT_EQ(raised([&] { fingers = applet.bio()->getEnrolledFingers(); }), c.code) << c.answer;
        EXPECT_EQ(fingers, hex(c.fingers)) << c.answer;
    }
}

// Finger 3 goes as P1 of 80 48, and the 82 element's length may be in long form (81 C8 is 200
// bytes). An 83 without an 82, or a length past the data, raises 0x6281; 6A 88 is raised as
// 0x6A82.
TEST(VuvizoduvBio, PublicDataOfAFinger) {
    const bytes data = sequence(200);
    const struct Case {
        std::string answer;
        bytes expected;
        int code;
    } cases[] = {
        {"83 01 03 82 81 C8 " + toHex(data) + " 90 00", data, NO_ERROR},
        {"82 02 11 22 90 00", hex("11 22"), NO_ERROR},
        {"83 01 03 90 00", {}, 0x6281},
        {"82 05 11 22 90 00", {}, 0x6281},
        {"6A 88", {}, 0x6A82},
    };
    for (const Case& c : cases) {
        ScriptedSender card;
        card.expect("80 48 03 00 00", c.answer);
        CAppletVuvizoduv applet(&card);
        bytes publicData;
        EXPECT_EQ(raised([&] { publicData = applet.bio()->readPublicBioData(3); }), c.code) << c.answer;
        EXPECT_EQ(publicData, c.expected) << c.answer;
    }
}

// The first command carries 254 (FE) bytes under class 10 for chaining; the last carries the other
// 311 - 254 = 57 (39) under class 00 with Le 00. Of the 24 answer bytes only the first 20 are
// returned, and 83 01 02 carries finger 2.
TEST(VuvizoduvBio, MatchOnCardInPiecesOf254) {
    const bytes fingerTemplate = sequence(300);
    // 62 82 01 33 83 01 02 81 82 01 2C, then the template: 311 bytes.
    const bytes data = join({hex("62 82 01 33 83 01 02 81 82 01 2C"), fingerTemplate});
    const bytes result = sequence(24);
    ScriptedSender card;
    card.expect(join({hex("10 22 02 00 FE"), bytes(data.begin(), data.begin() + 254)}), hex("90 00"))
        .expect(join({hex("00 22 02 00 39"), bytes(data.begin() + 254, data.end()), hex("00")}),
                join({result, hex("90 00")}));
    CAppletVuvizoduv applet(&card);
    EXPECT_EQ(applet.bio()->appletMoC(fingerTemplate, 2), bytes(result.begin(), result.begin() + 20));
}

// The header adds 11 bytes. A 243-byte template gives 254 and still fits one command, while 244
// gives 255 and splits into 254 bytes plus a last command holding the template's final byte.
TEST(VuvizoduvBio, ShortTemplatesGoInOneCommand) {
    const struct Case {
        std::size_t size;
        std::size_t commands;
    } cases[] = {{1, 1}, {243, 1}, {244, 2}};
    for (const Case& c : cases) {
        ScriptedSender card;
        const bytes fingerTemplate = sequence(c.size);
        const std::size_t total = c.size + 11;
        if (c.commands == 1) {
            // In a single command Lc is size + 11 and the 62 length is size + 7; for size 1 these
            // are 0C and 08.
            card.expect(join({hex("00 22 02 00"), bytes{static_cast<u8>(total)}, hex("62 82 00"),
                              bytes{static_cast<u8>(c.size + 7)}, hex("83 01 01 81 82 00"),
                              bytes{static_cast<u8>(c.size)}, fingerTemplate, hex("00")}),
                        join({sequence(20), hex("90 00")}));
        } else {
            card.expect(join({hex("10 22 02 00 FE"), hex("62 82 00"), bytes{static_cast<u8>(c.size + 7)},
                              hex("83 01 01 81 82 00"), bytes{static_cast<u8>(c.size)},
                              bytes(fingerTemplate.begin(), fingerTemplate.end() - 1)}),
                        hex("90 00"))
                .expect(join({hex("00 22 02 00 01"), bytes{fingerTemplate.back()}, hex("00")}),
                        join({sequence(20), hex("90 00")}));
        }
        CAppletVuvizoduv applet(&card);
        EXPECT_EQ(applet.bio()->appletMoC(fingerTemplate, 1), sequence(20)) << c.size;
    }
}

// With the first piece accepted, a last status of 63 C0, C2 or FF raises 0x6286. A refused first
// piece raises 0x6300 before the second piece is sent. Answers of 19 bytes or none are refused,
// though 24 bytes are accepted and cut to 20.
TEST(VuvizoduvBio, TheVerdictOfTheMatch) {
    const struct Case {
        const char* first;
        const char* last;
        int code;
    } cases[] = {
        {"90 00", "63 C2", 0x6286},
        {"90 00", "63 C0", 0x6286},
        {"90 00", "63 FF", 0x6286},
        // Judged by the status words of the family elsewhere.
        {"90 00", "63 82", 0x6300},
        {"90 00", "69 83", 0x6983},
        {"63 C2", "", 0x6300},
        // The card vouches with 20 bytes or not at all.
        {"90 00", "01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 90 00", 0x6281},
        {"90 00", "90 00", 0x6281},
    };
    const bytes fingerTemplate = sequence(300);
    const bytes data = join({hex("62 82 01 33 83 01 02 81 82 01 2C"), fingerTemplate});
    for (const Case& c : cases) {
        ScriptedSender card;
        card.expect(join({hex("10 22 02 00 FE"), bytes(data.begin(), data.begin() + 254)}), hex(c.first));
        // An empty last means the first status ends the match, so no second command is scripted.
        if (*c.last)
            card.expect(join({hex("00 22 02 00 39"), bytes(data.begin() + 254, data.end()), hex("00")}),
                        hex(c.last));
        CAppletVuvizoduv applet(&card);
        EXPECT_EQ(raised([&] { applet.bio()->appletMoC(fingerTemplate, 2); }), c.code) << c.last;
    }
}

// Both calls fail before any command is sent. A 0xFFF9-byte template makes the 62 length 0xFFF9 +
// 7 = 0x10000, past two bytes, and raises 0x6B00. Enrolling 0x10000 bytes throws
// std::runtime_error rather than a status.
TEST(VuvizoduvBio, ATemplateTooLongForItsLengthsSendsNothing) {
    ScriptedSender card;
    CAppletVuvizoduv applet(&card);
    EXPECT_EQ(raised([&] { applet.bio()->appletMoC(bytes(0xFFF9, 1), 1); }), 0x6B00);
    EXPECT_THROW(applet.bio()->enrollTemplate(bytes(0x10000, 1), hex("01"), 1), std::runtime_error);
    EXPECT_TRUE(card.script()->sent.empty());
}

// The template goes on whether the opening 80 2C answers 90 00 or 69 82. The body is 4 + 260 + 5 +
// 3 + 23 = 295 (01 27), so 299 bytes in all, split into 254 under class 10 and 45 (2D) under class
// 80 with Le 00.
TEST(VuvizoduvBio, EnrolmentOpensThenSendsTheTemplateEndingWithClass80) {
    const bytes fingerTemplate = sequence(260);
    const bytes publicData = hex("50 51 52");
    const bytes algorithm = hex("84 15 50 72 65 63 69 73 65 20 42 69 6F 4D 61 74 63 68 20 33 2E 30 00");
    // 62 82 01 27: 81 82 01 04 template, 82 03 public data, 83 01 05, 84 15 name.
    const bytes data = join({hex("62 82 01 27 81 82 01 04"), fingerTemplate, hex("82 03"), publicData,
                             hex("83 01 05"), algorithm});
    ASSERT_EQ(data.size(), 299u);
    for (const char* opened : {"90 00", "69 82"}) {
        ScriptedSender card;
        card.expect("80 2C 00 00", opened)
            .expect(join({hex("10 24 00 00 FE"), bytes(data.begin(), data.begin() + 254)}), hex("90 00"))
            .expect(join({hex("80 24 00 00 2D"), bytes(data.begin() + 254, data.end()), hex("00")}),
                    hex("90 00"));
        CAppletVuvizoduv applet(&card);
        applet.bio()->enrollTemplate(fingerTemplate, publicData, 5);
    }
    // A refusal of the template itself is the caller's to see.
    ScriptedSender card;
    // A one-byte template takes the short length 81 01, and empty public data still goes as 82 00.
    // That makes 31 bytes inside 62 1F and 33 (21) in all; 63 C0 is raised as 0x6286.
    card.expect("80 2C 00 00", "90 00")
        .expect(join({hex("80 24 00 00 21 62 1F 81 01 AA 82 00 83 01 05"), algorithm, hex("00")}),
                hex("63 C0"));
    CAppletVuvizoduv applet(&card);
    EXPECT_EQ(raised([&] { applet.bio()->enrollTemplate(hex("AA"), {}, 5); }), 0x6286);
}

TEST(VuvizoduvBio, Erasure) {
    ScriptedSender card;
    // The number given goes as it is in the EA element, and 6A 88 is raised as 0x6A82.
    card.expect("80 24 00 00 05 62 03 EA 01 02", "90 00").expect("80 24 00 00 05 62 03 EA 01 07", "6A 88");
    CAppletVuvizoduv applet(&card);
    applet.bio()->eraseTemplate(2);
    EXPECT_EQ(raised([&] { applet.bio()->eraseTemplate(7); }), 0x6A82);
}

// The order the scripts fix is GET CHALLENGE, then the select, then the ticket command built from
// the credential and those eight bytes.
TEST(VuvizoduvBio, TheTicketLoginFetchesTheChallengeBeforeTheSelect) {
    simcards::TicketContents contents;
    contents.authType = 0x23;
    contents.credential = credential();
    const bytes ticket = bytesOf(simcards::issueTicket(contents));
    {
        ScriptedSender card;
        // A new facet stands for 3F00 0023.
        card.expect(CHALLENGE, std::string(CARD_CHALLENGE) + " 90 00")
            .expect("80 A4 08 0C 04 3F 00 00 23 00", "90 00")
            .expect(ticketCommand(credential(), CARD_CHALLENGE), "90 00");
        CAppletVuvizoduv applet(&card);
        applet.bio()->loginByTicket(ticket);
    }
    {
        // After a select, the object it chose.
        ScriptedSender card;
        // The explicit select is sent first and again after the challenge, so the ticket follows a
        // fresh select of 0025; 63 C1 is raised as 0x6300.
        card.expect("80 A4 08 0C 04 3F 00 00 25 00", "90 00")
            .expect(CHALLENGE, std::string(CARD_CHALLENGE) + " 90 00")
            .expect("80 A4 08 0C 04 3F 00 00 25 00", "90 00")
            .expect(ticketCommand(credential(), CARD_CHALLENGE), "63 C1");
        CAppletVuvizoduv applet(&card);
        applet.bio()->select({0x3F00, 0x0025});
        EXPECT_EQ(raised([&] { applet.bio()->loginByTicket(ticket); }), 0x6300);
    }
    // A challenge of six or nine bytes raises 0x6281, and nothing more is sent.
    for (const char* answer : {"A1 A2 A3 A4 A5 A6 90 00", "A1 A2 A3 A4 A5 A6 A7 A8 A9 90 00"}) {
        ScriptedSender card;
        card.expect(CHALLENGE, answer);
        CAppletVuvizoduv applet(&card);
        EXPECT_EQ(raised([&] { applet.bio()->loginByTicket(ticket); }), 0x6281) << answer;
    }
    // Whatever the text, it is decoded first: without a ticket element nothing is sent.
    ScriptedSender card;
    CAppletVuvizoduv applet(&card);
    EXPECT_THROW(applet.bio()->loginByTicket(bytesOf("1234")), int);
}

// An empty path raises 0x6B00 with nothing sent, which leaves the one scripted select for the
// second call. That select puts 3F00 itself in the path, with class 80 and P2 0C.
TEST(VuvizoduvBio, SelectNeedsAPath) {
    ScriptedSender card;
    card.expect("80 A4 08 0C 04 3F 00 00 24 00", "6A 82");
    CAppletVuvizoduv applet(&card);
    EXPECT_EQ(raised([&] { applet.bio()->select(path()); }), 0x6B00);
    EXPECT_EQ(raised([&] { applet.bio()->select({0x3F00, 0x0024}); }), 0x6A82);
}

}  // namespace
