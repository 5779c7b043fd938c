// Secure messaging of the Java and Minsa families: the exact bytes of protected commands, the
// checks on the card's answer, and round trips through the simulated cards.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "applet_java.h"
#include "applet_minsa.h"
#include "apppack/pack_java.h"
#include "apppack/pack_minsa.h"
#include "cards/command.h"
#include "cards/sm_card_crypto.h"
#include "cards/sm_card_tlv.h"
#include "cards/sm_java_card.h"
#include "sm_echo_cards.h"
#include "sm_outcome.h"
#include "sm_senders.h"
#include "support/hex.h"

using namespace libapdu;
using smtest::Outcome;
using smtest::outcomeOf;
using smtest::PlayedCard;
using namespace testing_support;

namespace {

// One row per family: the challenge command the card expects first, the source file that raises
// the family's own errors, and factories for the applet, the simulated card and that card's secure
// channel.
struct Family {
    const char* name;
    const char* challenge;
    const char* source;
    std::function<std::unique_ptr<IApplet>(ISender*)> makeApplet;
    std::function<std::unique_ptr<simcards::SimulatedCard>()> makeCard;
    std::function<simcards::JavaSecureChannel&(simcards::SimulatedCard&)> channel;
};

const Family FAMILIES[] = {
    {"Java", "80 17 01 00 08", "pack_java.cpp",
     [](ISender* s) { return std::unique_ptr<IApplet>(new CAppletJava(s)); },
     smtest::echoJavaCard,
     [](simcards::SimulatedCard& c) -> simcards::JavaSecureChannel& {
         return c.applet<simcards::JavaApplet>()->secureMessaging();
     }},
    {"Minsa", "80 12 01 00 08", "pack_minsa.cpp",
     [](ISender* s) { return std::unique_ptr<IApplet>(new CAppletMinsa(s)); },
     smtest::echoMinsaCard,
     [](simcards::SimulatedCard& c) -> simcards::JavaSecureChannel& {
         return c.applet<simcards::MinsaApplet>()->secureMessaging();
     }},
};

// gtest calls this to print a parameter, so failures show only the family name.
void PrintTo(const Family& f, std::ostream* os) { *os << f.name; }

// The session keys shared with the simulated cards, by slot. Slot 1 encrypts command data, slot 2
// MACs the command, slot 3 decrypts the answer and slot 4 MACs the answer, as the helpers below
// use them.
const std::vector<bytes>& KEYS = simcards::javaTestSessionKeys();
// Its last byte shows that the increment wraps around.
const char* const CHALLENGE = "A1 A2 A3 A4 A5 A6 A7 FF";
// The first seven bytes stay A1 to A7, so the increment does not carry out of the last byte.
const char* const BUMPED_CHALLENGE = "A1 A2 A3 A4 A5 A6 A7 00";

// The default of 99 lies past every slot, so all slots are filled. Passing a slot leaves it empty,
// and reading it raises 0x6900.
void fillSlots(IAppPack& pack, std::size_t except = 99) {
    for (std::size_t slot = 0; slot < KEYS.size(); ++slot)
        if (slot != except) pack.keySet(slot, KEYS[slot]);
}

// Returns the half-open range [from, to) of b.
bytes slice(const bytes& b, std::size_t from, std::size_t to) {
    return bytes(b.begin() + static_cast<std::ptrdiff_t>(from),
                 b.begin() + static_cast<std::ptrdiff_t>(to));
}

// Lengths below 0xFF take one byte; larger ones take the marker and two big-endian bytes. The
// marker is 0x00 for an extended Lc and 0xFF for a TLV length. For example, 0x104 becomes "00 01
// 04" as Lc and "FF 01 04" as a TLV length. 0xFF itself needs three bytes because it would read as
// the marker.
void appendLength(bytes& out, std::size_t n, u8 marker) {
    if (n < 0xFF) {
        out.push_back(static_cast<u8>(n));
    } else {
        out.push_back(marker);
        out.push_back(static_cast<u8>(n >> 8));
        out.push_back(static_cast<u8>(n & 0xFF));
    }
}

void appendTlv(bytes& out, u8 tag, const bytes& value) {
    out.push_back(tag);
    appendLength(out, value.size(), 0xFF);
    out.insert(out.end(), value.begin(), value.end());
}

// The command IV and host nonce of a protected command, found as the card finds them.
struct Fields {
    bytes iv;
    bytes nonce;
};

// The IV and nonce are read back from the command actually sent, so the expected bytes can reuse
// whatever values the library put there. Both must be 8 bytes long.
Fields fieldsOf(const bytes& command) {
    simcards::Command c;
    EXPECT_TRUE(simcards::parseCommand(command, c));
    std::vector<simcards::SimpleTlv> body;
    EXPECT_TRUE(simcards::parseSimpleTlv(c.data, body));
    Fields f;
    if (const simcards::SimpleTlv* iv = simcards::findTlv(body, 0x22)) f.iv = iv->value;
    if (const simcards::SimpleTlv* n = simcards::findTlv(body, 0x33)) f.nonce = n->value;
    EXPECT_EQ(f.iv.size(), 8u);
    EXPECT_EQ(f.nonce.size(), 8u);
    return f;
}

// The protected command, built here from its parts with OpenSSL doing the cryptography.
bytes expectedCommand(const bytes& header, const bytes& data, u16 le, const Fields& f) {
    bytes body;
    appendTlv(body, 0x32, simcards::tdesCbcEncrypt(KEYS[1], f.iv, simcards::padMethod2(data)));
    appendTlv(body, 0x22, f.iv);
    appendTlv(body, 0x34, hex("01 3E"));
    appendTlv(body, 0x33, f.nonce);
    appendTlv(body, 0x0D, hex(BUMPED_CHALLENGE));
    bytes command = header;
    appendLength(command, body.size(), 0x00);
    command.insert(command.end(), body.begin(), body.end());
    const bytes mac = simcards::tdesCbcMac(KEYS[2], command);
    std::copy(mac.begin(), mac.end(), command.end() - 8);
    const u16 expected = static_cast<u16>(le + 32);
    command.push_back(static_cast<u8>(expected >> 8));
    command.push_back(static_cast<u8>(expected & 0xFF));
    return command;
}

// The card's answer to a protected command: rest, 0D 08, the MAC under slot 4 over rest,
// the command's host nonce and the status word, then the status word.
bytes answerTo(const bytes& command, const bytes& rest, const bytes& sw) {
    // The MAC input ends with 0D 08 after the status word, while the answer itself puts 0D 08 and
    // the MAC before the status word.
    bytes macInput = rest;
    const bytes nonce = fieldsOf(command).nonce;
    macInput.insert(macInput.end(), nonce.begin(), nonce.end());
    macInput.insert(macInput.end(), sw.begin(), sw.end());
    macInput.push_back(0x0D);
    macInput.push_back(0x08);
    bytes out = rest;
    out.push_back(0x0D);
    out.push_back(0x08);
    const bytes mac = simcards::tdesCbcMac(KEYS[4], macInput);
    out.insert(out.end(), mac.begin(), mac.end());
    out.insert(out.end(), sw.begin(), sw.end());
    return out;
}

// An empty IV still goes out as an empty tag 22, while encryption under slot 3 uses an 8-byte zero
// vector.
bytes encryptedRest(const bytes& plain, const bytes& iv) {
    bytes rest;
    appendTlv(rest, 0x22, iv);
    appendTlv(rest, 0x32, simcards::tdesCbcEncrypt(KEYS[3], iv.empty() ? bytes(8, 0) : iv,
                                                   simcards::padMethod2(plain)));
    return rest;
}

class JavaMinsaSm : public ::testing::TestWithParam<Family> {
protected:
    const Family& family() const { return GetParam(); }

    // A played card that hands out the challenge and then answers the protected command
    // with `answer`, keeping the command for the test.
    void script(PlayedCard& card, std::function<bytes(const bytes&)> answer) {
        // The card's answer to the challenge command is the challenge followed by 90 00.
        card.then(family().challenge, std::string(CHALLENGE) + " 90 00")
            .then([this, answer](const bytes& command) {
                m_sent = command;
                return answer(command);
            });
    }

    bytes m_sent;
};

std::string familyName(const ::testing::TestParamInfo<Family>& info) { return info.param.name; }

TEST_P(JavaMinsaSm, CommandWithoutDataBecomesThe51ByteProtectedCommand) {
    PlayedCard card;
    script(card, [](const bytes& c) { return answerTo(c, hex("99 02 90 00"), hex("90 00")); });
    auto applet = family().makeApplet(&card);
    fillSlots(*applet->pack());
    // The 1026-byte filled buffer shows that sm replaces the caller's buffer with just the status
    // word.
    bytes answer(1026, 0xEE);
    applet->pack()->sm(hex("80 0F 00 11"), answer);

    EXPECT_EQ(toHex(answer), "90 00");
    // 4 header bytes + Lc 2C + 44 body bytes + 2 Le' bytes = 51. The body holds tag 32 with 8
    // bytes (empty data padded to one block), four 10-byte objects, and the 4-byte tag 34.
    ASSERT_EQ(m_sent.size(), 51u);
    EXPECT_EQ(toHex(slice(m_sent, 0, 7)), "84 0F 00 11 2C 32 08");
    EXPECT_EQ(toHex(slice(m_sent, 15, 17)), "22 08");
    EXPECT_EQ(toHex(slice(m_sent, 25, 29)), "34 02 01 3E");
    EXPECT_EQ(toHex(slice(m_sent, 29, 31)), "33 08");
    EXPECT_EQ(toHex(slice(m_sent, 39, 41)), "0D 08");
    EXPECT_EQ(toHex(slice(m_sent, 49, 51)), "00 20");
    EXPECT_EQ(toHex(m_sent), toHex(expectedCommand(hex("84 0F 00 11"), {}, 0, fieldsOf(m_sent))));
    // The challenge comes with a 10-byte buffer, the protected command with Le' + 2.
    EXPECT_EQ(card.bufferSizes(), (std::vector<std::size_t>{10, 0x20 + 2}));
}

// The padding always adds at least one byte, and the body adds 34 bytes of other objects plus the
// cryptogram header. For 215 bytes: cryptogram D8 (216), body 252 (FC). For 216 bytes: cryptogram
// E0, body 260, which needs the extended Lc 00 01 04. For 248 bytes: a 256-byte cryptogram needs
// the length FF 01 00, giving a body of 294.
TEST_P(JavaMinsaSm, LengthFieldsAcrossTheirLimits) {
    struct Case {
        std::size_t data;
        const char* lc;
        const char* cryptogramLength;
        std::size_t size;
    };
    const Case cases[] = {
        {215, "FC", "D8", 4 + 1 + 252 + 2},
        {216, "00 01 04", "E0", 4 + 3 + 260 + 2},
        {247, "00 01 1C", "F8", 4 + 3 + 284 + 2},
        {248, "00 01 26", "FF 01 00", 4 + 3 + 294 + 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        PlayedCard card;
        script(card, [](const bytes& cmd) { return answerTo(cmd, hex("99 02 90 00"), hex("90 00")); });
        auto applet = family().makeApplet(&card);
        fillSlots(*applet->pack());
        const bytes data = smtest::pattern(c.data, 0x11);
        bytes command = hex("80 DA 01 02");
        appendLength(command, data.size(), 0x00);
        command.insert(command.end(), data.begin(), data.end());
        bytes answer;
        applet->pack()->sm(command, answer);

        const std::size_t lcWidth = hex(c.lc).size();
        const std::size_t lengthWidth = hex(c.cryptogramLength).size();
        ASSERT_EQ(m_sent.size(), c.size);
        EXPECT_EQ(toHex(slice(m_sent, 4, 4 + lcWidth)), c.lc);
        EXPECT_EQ(m_sent[4 + lcWidth], 0x32);
        EXPECT_EQ(toHex(slice(m_sent, 5 + lcWidth, 5 + lcWidth + lengthWidth)), c.cryptogramLength);
        EXPECT_EQ(toHex(m_sent), toHex(expectedCommand(hex("84 DA 01 02"), data, 0, fieldsOf(m_sent))));
    }
}

TEST_P(JavaMinsaSm, ExpectedLengthAndClassByte) {
    struct Case {
        const char* plain;
        const char* header;
        const char* le;
        std::size_t buffer;
    };
    // Protection sets bit 0x04 of the class byte: 80 becomes 84, 90 becomes 94 and 00 becomes 04,
    // while 84 and 0C keep their value. Le E0 gives Le' 224 + 32 = 0x100. A short Le 10 gives
    // 0x30, and a missing Le counts as 0, giving 0x20.
    const Case cases[] = {
        {"80 CA 01 02 E0", "84 CA 01 02", "01 00", 0x100 + 2},
        {"80 CA 01 02 00 FF F0", "84 CA 01 02", "00 10", 0x10 + 2},
        {"80 CA 01 02 00", "84 CA 01 02", "00 20", 0x20 + 2},
        {"84 CA 01 02", "84 CA 01 02", "00 20", 0x20 + 2},
        {"0C CA 01 02", "0C CA 01 02", "00 20", 0x20 + 2},
        {"90 CA 01 02 02 AA BB", "94 CA 01 02", "00 20", 0x20 + 2},
        {"00 CA 01 02 02 AA BB 10", "04 CA 01 02", "00 30", 0x30 + 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plain);
        PlayedCard card;
        script(card, [](const bytes& cmd) { return answerTo(cmd, hex("99 02 90 00"), hex("90 00")); });
        auto applet = family().makeApplet(&card);
        fillSlots(*applet->pack());
        bytes answer;
        applet->pack()->sm(hex(c.plain), answer);
        ASSERT_GE(m_sent.size(), 6u);
        EXPECT_EQ(toHex(slice(m_sent, 0, 4)), c.header);
        EXPECT_EQ(toHex(slice(m_sent, m_sent.size() - 2, m_sent.size())), c.le);
        ASSERT_EQ(card.bufferSizes().size(), 2u);
        EXPECT_EQ(card.bufferSizes()[1], c.buffer);
    }
}

TEST_P(JavaMinsaSm, ChallengeExchange) {
    struct Case {
        const char* answer;
        int code;
    };
    // Only an 8-byte challenge with a success status goes on to the protected command.
    const Case cases[] = {
        {"A1 A2 A3 A4 A5 A6 A7 90 00", 0x6281},
        {"A1 A2 A3 A4 A5 A6 A7 A8 A9 90 00", 0x6281},
        {"90 00", 0x6281},
        {"6A 82", 0x6A82},
        {"69 85", 0x6900},
        {"67 05", 0x6300},
        {"67 07", 0x6A82},
        {"", 0xFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        PlayedCard card;
        card.then(family().challenge, c.answer);
        auto applet = family().makeApplet(&card);
        fillSlots(*applet->pack());
        bytes answer = hex("55 55");
        const Outcome o = outcomeOf([&] { applet->pack()->sm(hex("80 0F 00 11"), answer); });
        EXPECT_EQ(o.code, c.code);
        EXPECT_EQ(toHex(answer), "55 55");
        EXPECT_EQ(card.sent().size(), 1u);
    }
}

TEST_P(JavaMinsaSm, ChallengeGetReturnsTheCardsEightBytes) {
    PlayedCard card;
    card.then(family().challenge, "01 02 03 04 05 06 07 08 90 00");
    auto applet = family().makeApplet(&card);
    bytes challenge;
    if (std::string(family().name) == "Java")
        challenge = static_cast<CPackJava*>(applet->pack())->challengeGet();
    else
        challenge = static_cast<CPackMinsa*>(applet->pack())->challengeGet();
    EXPECT_EQ(toHex(challenge), "01 02 03 04 05 06 07 08");
    // The challenge is read into a 10-byte buffer: 8 challenge bytes plus the status word.
    EXPECT_EQ(card.bufferSizes(), (std::vector<std::size_t>{10}));
}

TEST_P(JavaMinsaSm, EmptyCommandSlotsStopBeforeTheProtectedCommand) {
    for (std::size_t slot : {1u, 2u}) {
        SCOPED_TRACE(slot);
        PlayedCard card;
        // Only the challenge is scripted, so the missing command key stops sm after the challenge
        // and before the protected command is sent.
        card.then(family().challenge, std::string(CHALLENGE) + " 90 00");
        auto applet = family().makeApplet(&card);
        fillSlots(*applet->pack(), slot);
        bytes answer = hex("55");
        const Outcome o = outcomeOf([&] { applet->pack()->sm(hex("80 0F 00 11 01 AA"), answer); });
        EXPECT_EQ(o.code, 0x6900);
        EXPECT_TRUE(smtest::endsWith(o.file, "pack_common.cpp")) << o.file;
        EXPECT_EQ(toHex(answer), "55");
    }
}

TEST_P(JavaMinsaSm, RefusedBeforeAnythingIsSent) {
    struct Case {
        const char* what;
        bytes command;
        int code;
    };
    // 65496 bytes pad to 65504. With the 4-byte cryptogram header and 34 more bytes the body would
    // be 65542, which is beyond FFFF. So the check happens before even the challenge is sent.
    bytes tooLong = hex("80 DA 00 00 00 FF D8");  // 65496 data bytes
    tooLong.resize(tooLong.size() + 0xFFD8, 0x42);
    const Case cases[] = {
        {"shorter than a header", hex("80 0F 00"), 0x6B00},
        {"Lc beyond the command", hex("80 0F 00 11 05 01 02"), 0x6B00},
        {"a body beyond a two-byte Lc", tooLong, 0x6B00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayedCard card;
        auto applet = family().makeApplet(&card);
        fillSlots(*applet->pack());
        bytes answer;
        EXPECT_EQ(outcomeOf([&] { applet->pack()->sm(c.command, answer); }).code, c.code);
        EXPECT_TRUE(card.sent().empty());
    }
}

TEST_P(JavaMinsaSm, LongestDataThatStillFitsIsSent) {
    PlayedCard card;
    script(card, [](const bytes&) { return hex("6A 82"); });
    auto applet = family().makeApplet(&card);
    fillSlots(*applet->pack());
    // 65495 bytes pad to 65496, and 1 + 3 + 65496 + 34 gives a body of 65534.
    bytes command = hex("80 DA 00 00 00 FF D7");  // 65495 data bytes
    command.resize(command.size() + 0xFFD7, 0x42);
    bytes answer;
    EXPECT_EQ(outcomeOf([&] { applet->pack()->sm(command, answer); }).code, 0x6A82);
    // A cryptogram of 65496 bytes and a body of 65534 behind 00 FF FE.
    ASSERT_EQ(m_sent.size(), 4u + 3 + 65534 + 2);
    // Lc 00 FF FE is followed by tag 32 and the length marker FF; the two length bytes FF D8 come
    // next.
    EXPECT_EQ(toHex(slice(m_sent, 4, 10)), "00 FF FE 32 FF FF");
}

// What the card answers to the protected command, and what sm makes of it.
struct AnswerCase {
    const char* what;
    std::function<bytes(const bytes& command)> answer;
    int code;
    const char* result;  // the caller's buffer afterwards
};

// On any error the buffer keeps its "55". A bare two-byte answer skips the MAC check and goes to
// the family's status words. Any other answer that fails to verify or unwrap raises 0x6281. A
// success word other than 90 00, such as 61 10, is passed back after the decrypted data.
const AnswerCase ANSWERS[] = {
    {"status only, 90 00", [](const bytes& c) { return answerTo(c, hex("99 02 90 00"), hex("90 00")); },
     NO_ERROR, "90 00"},
    {"encrypted data", [](const bytes& c) { return answerTo(c, encryptedRest(hex("01 02 03"), hex("11 12 13 14 15 16 17 18")), hex("90 00")); },
     NO_ERROR, "01 02 03 90 00"},
    {"empty IV is a zero vector", [](const bytes& c) { return answerTo(c, encryptedRest(hex("AB CD"), {}), hex("90 00")); },
     NO_ERROR, "AB CD 90 00"},
    {"data of a whole block", [](const bytes& c) { return answerTo(c, encryptedRest(smtest::pattern(8, 3), hex("01 01 01 01 01 01 01 01")), hex("90 00")); },
     NO_ERROR, "03 0A 11 18 1F 26 2D 34 90 00"},
    {"success other than 90 00", [](const bytes& c) { return answerTo(c, encryptedRest(hex("77"), hex("21 22 23 24 25 26 27 28")), hex("61 10")); },
     NO_ERROR, "77 61 10"},
    {"refusal without MAC", [](const bytes&) { return hex("69 82"); }, 0x6900, "55"},
    {"family status word", [](const bytes&) { return hex("67 01"); }, 0x6283, "55"},
    {"family status word 6735", [](const bytes&) { return hex("67 35"); }, 0x6400, "55"},
    {"11 bytes", [](const bytes&) { return hex("01 02 03 04 05 06 07 08 09 90 00"); }, 0x6281, "55"},
    {"empty rest", [](const bytes& c) { return answerTo(c, {}, hex("90 00")); }, 0x6281, "55"},
    {"one wrong MAC byte", [](const bytes& c) { bytes a = answerTo(c, hex("99 02 90 00"), hex("90 00")); a[a.size() - 3] ^= 0x01; return a; },
     0x6281, "55"},
    {"MAC over another status word", [](const bytes& c) { bytes a = answerTo(c, hex("99 02 90 00"), hex("90 00")); a[a.size() - 1] = 0x01; return a; },
     0x6281, "55"},
    {"IV of 4 bytes", [](const bytes& c) {
         bytes rest;
         appendTlv(rest, 0x22, hex("01 02 03 04"));
         appendTlv(rest, 0x32, simcards::tdesCbcEncrypt(KEYS[3], bytes(8, 0), simcards::padMethod2(hex("99"))));
         return answerTo(c, rest, hex("90 00"));
     }, 0x6281, "55"},
    {"no IV", [](const bytes& c) {
         bytes rest;
         appendTlv(rest, 0x32, simcards::tdesCbcEncrypt(KEYS[3], bytes(8, 0), simcards::padMethod2(hex("99"))));
         return answerTo(c, rest, hex("90 00"));
     }, 0x6281, "55"},
    {"no cryptogram", [](const bytes& c) {
         bytes rest;
         appendTlv(rest, 0x22, bytes(8, 0));
         appendTlv(rest, 0x99, hex("90 00 00 00"));
         return answerTo(c, rest, hex("90 00"));
     }, 0x6281, "55"},
    {"truncated cryptogram object", [](const bytes& c) {
         bytes rest = encryptedRest(hex("01 02 03"), bytes(8, 1));
         rest.resize(rest.size() - 3);
         return answerTo(c, rest, hex("90 00"));
     }, 0x6281, "55"},
    {"cryptogram not in whole blocks", [](const bytes& c) {
         bytes rest;
         appendTlv(rest, 0x22, bytes(8, 0));
         appendTlv(rest, 0x32, smtest::pattern(12, 1));
         return answerTo(c, rest, hex("90 00"));
     }, 0x6281, "55"},
    {"bad padding", [](const bytes& c) {
         bytes rest;
         appendTlv(rest, 0x22, bytes(8, 0));
         appendTlv(rest, 0x32, simcards::tdesCbcEncrypt(KEYS[3], bytes(8, 0), smtest::pattern(16, 4)));
         return answerTo(c, rest, hex("90 00"));
     }, 0x6281, "55"},
    {"malformed TLV", [](const bytes& c) { return answerTo(c, hex("00 22 08 01 02"), hex("90 00")); }, 0x6281, "55"},
};

TEST_P(JavaMinsaSm, AnswerTable) {
    // Every case sends exactly two commands, the challenge and the protected command. An unusable
    // answer (0x6281) must be raised from the family's own source file.
    for (const AnswerCase& c : ANSWERS) {
        SCOPED_TRACE(c.what);
        PlayedCard card;
        script(card, c.answer);
        auto applet = family().makeApplet(&card);
        fillSlots(*applet->pack());
        bytes answer = hex("55");
        const Outcome o = outcomeOf([&] { applet->pack()->sm(hex("80 0F 00 11 01 AA"), answer); });
        EXPECT_EQ(o.code, c.code);
        EXPECT_EQ(toHex(answer), c.result);
        EXPECT_EQ(card.sent().size(), 2u);
        if (o.code == 0x6281) {
            EXPECT_TRUE(smtest::endsWith(o.file, family().source)) << o.file;
        }
    }
}

TEST_P(JavaMinsaSm, AnswerSlots) {
    struct Case {
        std::size_t emptySlot;
        int code;
        const char* source;
    };
    // Slot 4 is read for the MAC check itself; slot 3 only inside the unwrapping, where any
    // failure means an unusable answer.
    const Case cases[] = {{3, 0x6281, nullptr}, {4, 0x6900, "pack_common.cpp"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.emptySlot);
        PlayedCard card;
        script(card, [](const bytes& cmd) {
            return answerTo(cmd, encryptedRest(hex("01"), bytes(8, 7)), hex("90 00"));
        });
        auto applet = family().makeApplet(&card);
        fillSlots(*applet->pack(), c.emptySlot);
        bytes answer = hex("55");
        const Outcome o = outcomeOf([&] { applet->pack()->sm(hex("80 0F 00 11"), answer); });
        EXPECT_EQ(o.code, c.code);
        EXPECT_TRUE(smtest::endsWith(o.file, c.source ? c.source : family().source)) << o.file;
        EXPECT_EQ(toHex(answer), "55");
    }
}

TEST_P(JavaMinsaSm, ChainIsNotOffered) {
    PlayedCard card;
    auto applet = family().makeApplet(&card);
    bytes answer = hex("55");
    // chain raises 0xFACE from the family source without sending a command or touching the buffer.
    const Outcome o = outcomeOf([&] { applet->pack()->chain(hex("80 0F 00 11"), answer); });
    EXPECT_EQ(o.code, 0xFACE);
    EXPECT_TRUE(smtest::endsWith(o.file, family().source)) << o.file;
    EXPECT_EQ(toHex(answer), "55");
}

TEST_P(JavaMinsaSm, SlotsAreOnlyRead) {
    PlayedCard card;
    script(card, [](const bytes& c) { return answerTo(c, hex("99 02 90 00"), hex("90 00")); });
    auto applet = family().makeApplet(&card);
    fillSlots(*applet->pack());
    bytes answer;
    applet->pack()->sm(hex("80 0F 00 11"), answer);
    // sm reads the key slots but leaves every slot as fillSlots set it.
    for (std::size_t slot = 0; slot < KEYS.size(); ++slot)
        EXPECT_EQ(applet->pack()->keyGet(slot), KEYS[slot]) << slot;
}

class JavaMinsaRoundTrip : public JavaMinsaSm {
protected:
    // The slots are filled after selectTokenApp, so every sm in the round trips has all keys in
    // place.
    void SetUp() override {
        m_card = family().makeCard();
        m_applet = family().makeApplet(m_card.get());
        m_applet->selectTokenApp();
        fillSlots(*m_applet->pack());
    }

    simcards::JavaSecureChannel& channel() { return family().channel(*m_card); }

    std::unique_ptr<simcards::SimulatedCard> m_card;
    std::unique_ptr<IApplet> m_applet;
};

TEST_P(JavaMinsaRoundTrip, EchoOfDataAcrossBlockAndLengthBoundaries) {
    // The sizes sit on both sides of a block, of the one-byte Lc (215/216), of the one-byte
    // cryptogram length (247/248) and of 256. The INS E0 command returns its data unchanged. Each
    // sm counts as one protected command, which makes 13 in all.
    for (std::size_t n : {0u, 1u, 7u, 8u, 9u, 215u, 216u, 247u, 248u, 255u, 256u, 1000u, 4000u}) {
        SCOPED_TRACE(n);
        const bytes data = smtest::pattern(n, static_cast<u8>(n));
        bytes command = hex("80 E0 00 00");
        if (n) {
            appendLength(command, n, 0x00);
            command.insert(command.end(), data.begin(), data.end());
        }
        bytes answer(1026, 0xEE);
        m_applet->pack()->sm(command, answer);
        bytes expected = data;
        expected.push_back(0x90);
        expected.push_back(0x00);
        EXPECT_EQ(answer, expected);
        EXPECT_EQ(channel().lastPlainCommand().cla, 0x80);
        EXPECT_EQ(channel().lastPlainCommand().ins, 0xE0);
        EXPECT_EQ(channel().lastPlainCommand().data, data);
    }
    EXPECT_EQ(channel().protectedCommands(), 13u);
}

TEST_P(JavaMinsaRoundTrip, AnswersWithAndWithoutData) {
    for (std::size_t n : {0u, 1u, 8u, 200u, 1024u}) {
        SCOPED_TRACE(n);
        // P1 and P2 carry the answer length the card returns, and the Le byte carries only its low
        // byte: 1024 is sent with Le 00.
        bytes command = hex("00 E1 00 00 00");
        command[2] = static_cast<u8>(n >> 8);
        command[3] = static_cast<u8>(n & 0xFF);
        command[4] = static_cast<u8>(n & 0xFF);
        bytes answer(1026, 0xEE);
        m_applet->pack()->sm(command, answer);
        bytes expected = smtest::pattern(n, 0xE1);
        expected.push_back(0x90);
        expected.push_back(0x00);
        EXPECT_EQ(answer, expected);
        EXPECT_EQ(channel().lastPlainCommand().le, static_cast<u16>(n & 0xFF));
    }
}

TEST_P(JavaMinsaRoundTrip, CardRefusalsReachTheStatusWordFacet) {
    bytes answer;
    // P1 and P2 name the status word the card returns. 6A82 comes back unchanged, while the family
    // maps 6704 to 0x6B00.
    EXPECT_EQ(outcomeOf([&] { m_applet->pack()->sm(hex("80 E2 6A 82"), answer); }).code, 0x6A82);
    EXPECT_EQ(outcomeOf([&] { m_applet->pack()->sm(hex("80 E2 67 04"), answer); }).code, 0x6B00);
    // Keys the card does not share: the card rejects the MAC.
    m_applet->pack()->keySet(2, KEYS[0]);
    EXPECT_EQ(outcomeOf([&] { m_applet->pack()->sm(hex("80 E0 00 00 01 AA"), answer); }).code,
              0x6900);
    // Answer keys the card does not share: the library rejects the card's MAC.
    fillSlots(*m_applet->pack());
    // With the wrong key in slot 4, the library rejects the answer MAC with 0x6281.
    m_applet->pack()->keySet(4, KEYS[0]);
    EXPECT_EQ(outcomeOf([&] { m_applet->pack()->sm(hex("80 E0 00 00 01 AA"), answer); }).code,
              0x6281);
}

// Each suite runs once per family, and the test names carry the family's name.
INSTANTIATE_TEST_SUITE_P(Families, JavaMinsaSm, ::testing::ValuesIn(FAMILIES), familyName);
INSTANTIATE_TEST_SUITE_P(Families, JavaMinsaRoundTrip, ::testing::ValuesIn(FAMILIES), familyName);

}  // namespace
