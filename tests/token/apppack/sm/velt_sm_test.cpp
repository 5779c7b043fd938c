// Secure messaging of the Velt family: the exact bytes of protected commands and their MAC
// input, the checks on the card's answer, and round trips through the simulated card.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "applet_velt.h"
#include "cards/sm_card_crypto.h"
#include "cards/sm_velt_card.h"
#include "sm_echo_cards.h"
#include "sm_outcome.h"
#include "sm_senders.h"
#include "support/hex.h"
#include "support/scripted_sender.h"

using namespace libapdu;
using smtest::Outcome;
using smtest::outcomeOf;
using namespace testing_support;

namespace {

// Slot 3 holds the encryption key and slot 1 the MAC key, as the helpers below use them; KEYS[0]
// appears only as a key the card does not share.
const std::vector<bytes>& KEYS = simcards::veltTestSessionKeys();

// The default 99 matches no slot, so both slots are filled; passing a slot number leaves that slot
// empty.
void fillSlots(IAppPack& pack, std::size_t except = 99) {
    for (std::size_t slot : {1u, 3u})
        if (slot != except) pack.keySet(slot, KEYS[slot]);
}

// Keeps only the low byte of n, so callers pass lengths below 256.
bytes one(std::size_t n) { return bytes{static_cast<u8>(n)}; }

bytes cryptogramOf(const bytes& data) {
    return simcards::tdesCbcEncrypt(KEYS[3], {}, simcards::padMethod2(data));
}

// The protected command and its MAC input, built here with OpenSSL.
struct Expected {
    bytes command;
    bytes macInput;
};

// Empty data still pads to one block, so object 87 is 87 09 01 plus 8 bytes. The MAC input is
// 4+4+11 bytes, five zeros and 8 more, 32 in all; the command is 4+1+24+1, 30 bytes with Lc 0x18.
Expected expectedFor(const bytes& header, const bytes& data) {
    const bytes cryptogram = cryptogramOf(data);
    const bytes object87 = join({hex("87"), one(cryptogram.size() + 1), hex("01"), cryptogram});
    Expected e;
    // A cryptogram of c bytes gives c+11 bytes before the five zeros, so they bring it to a
    // multiple of 8. The MAC input is padded by hand, not by padMethod2.
    e.macInput = join({header, hex("00 00 00 00"), object87, hex("00 00 00 00 00"),
                      hex("97 01 FF 00 00 00 00 00")});
    const bytes mac = simcards::retailMac(KEYS[1], e.macInput);
    // Lc counts object 87, 97 01 FF, 8E 08 and the 8-byte MAC, so c+16; the trailing FF sits where
    // the Le goes.
    e.command = join({header, one(cryptogram.size() + 16), object87, hex("97 01 FF 8E 08"), mac,
                     hex("FF")});
    return e;
}

// The card's answer: object 87 with the given indicator byte, object 8E, the status word.
bytes answerFor(const bytes& header, const bytes& plain, const bytes& sw, u8 indicator = 0x01) {
    // The MAC covers the header, four zeros and object 87 with zero padding; the status word lies
    // outside it.
    const bytes value = join({bytes{indicator}, cryptogramOf(plain)});
    const bytes object87 = join({hex("87"), one(value.size()), value});
    const bytes mac = simcards::retailMac(KEYS[1], simcards::padZeros(join({header, hex("00 00 00 00"), object87})));
    return join({object87, hex("8E 08"), mac, sw});
}

std::unique_ptr<IApplet> veltApplet(ISender* sender) {
    return std::unique_ptr<IApplet>(new CAppletVelt(sender));
}

TEST(VeltSm, CommandWithoutDataAndItsMacInput) {
    const Expected e = expectedFor(hex("0C 2A 80 86"), {});
    ASSERT_EQ(e.command.size(), 30u);
    ASSERT_EQ(e.macInput.size(), 32u);
    EXPECT_EQ(toHex(bytes(e.command.begin(), e.command.begin() + 8)), "0C 2A 80 86 18 87 09 01");
    EXPECT_EQ(toHex(bytes(e.macInput.begin() + 8, e.macInput.begin() + 11)), "87 09 01");

    ScriptedSender sender;
    sender.withAtr(smtest::VELT_ATR).expect(e.command, hex("90 00"));
    auto applet = veltApplet(&sender);
    fillSlots(*applet->pack());
    bytes answer(2, 0xEE);
    applet->pack()->sm(hex("00 2A 80 86"), answer);
    EXPECT_EQ(toHex(answer), "90 00");
}

TEST(VeltSm, CommandsAcrossTheOneByteLc) {
    struct Case {
        const char* plain;
        std::size_t data;
        const char* header;
        const char* lengths;  // Lc, 87, L87
        std::size_t size;
        std::size_t macInput;
    };
    // 231 data bytes pad to 232, giving Lc 0xF8 and a 254-byte command, the largest that keeps a
    // one-byte Lc. CLA 00 and 90 gain the 0C bits, and 0C stays as it is.
    const Case cases[] = {
        {"00 2A 80 86", 128, "0C 2A 80 86", "98 87 89", 158, 160},
        {"00 2A 80 86", 231, "0C 2A 80 86", "F8 87 E9", 254, 256},
        {"90 2A 80 86", 1, "9C 2A 80 86", "18 87 09", 30, 32},
        {"0C 2A 80 86", 9, "0C 2A 80 86", "20 87 11", 38, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        const bytes data = smtest::pattern(c.data, 0x5A);
        const Expected e = expectedFor(hex(c.header), data);
        ASSERT_EQ(e.command.size(), c.size);
        ASSERT_EQ(e.macInput.size(), c.macInput);
        EXPECT_EQ(toHex(bytes(e.command.begin() + 4, e.command.begin() + 7)), c.lengths);

        ScriptedSender sender;
        sender.withAtr(smtest::VELT_ATR).expect(e.command, hex("90 00"));
        auto applet = veltApplet(&sender);
        fillSlots(*applet->pack());
        bytes command = join({hex(c.plain), one(data.size()), data});
        bytes answer;
        applet->pack()->sm(command, answer);
        EXPECT_EQ(toHex(answer), "90 00");
    }
}

TEST(VeltSm, LeOfThePlainCommandIsReplacedByFF) {
    for (const char* plain : {"00 2A 80 86 00", "00 2A 80 86 10", "00 2A 80 86 00 01 00",
                              "00 2A 80 86 02 AA BB 00", "00 2A 80 86 00 00 02 AA BB 01 00"}) {
        SCOPED_TRACE(plain);
        const bytes p = hex(plain);
        // Extracts the data of each plain form. Only an Le gives none; short Lc 02 takes bytes 5
        // and 6; extended Lc 00 00 02 takes bytes 7 and 8. Whatever the Le, the protected command
        // ends with FF.
        const bytes data = p.size() > 7 ? (p[4] ? bytes(p.begin() + 5, p.begin() + 7)
                                                : bytes(p.begin() + 7, p.begin() + 9))
                                        : bytes();
        ScriptedSender sender;
        sender.withAtr(smtest::VELT_ATR).expect(expectedFor(hex("0C 2A 80 86"), data).command,
                                                hex("90 00"));
        auto applet = veltApplet(&sender);
        fillSlots(*applet->pack());
        bytes answer;
        applet->pack()->sm(p, answer);
        EXPECT_EQ(toHex(answer), "90 00");
    }
}

TEST(VeltSm, RefusedBeforeAnythingIsSent) {
    struct Case {
        const char* what;
        bytes command;
        std::size_t emptySlot;
        int code;
        const char* source;
    };
    // 232 data bytes pad to 240, which pushes Lc to 256. Each refusal must leave the answer at 55
    // and send nothing.
    const Case cases[] = {
        {"232 data bytes", join({hex("00 2A 80 86 E8"), bytes(232, 1)}), 99, 0x6281, "pack_velt.cpp"},
        {"300 data bytes", join({hex("00 2A 80 86 00 01 2C"), bytes(300, 1)}), 99, 0x6281,
         "pack_velt.cpp"},
        {"malformed command", hex("00 2A 80"), 99, 0x6B00, nullptr},
        {"slot 3 empty", hex("00 2A 80 86"), 3, 0x6900, "pack_common.cpp"},
        {"slot 1 empty", hex("00 2A 80 86"), 1, 0x6900, "pack_common.cpp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedSender sender;
        sender.withAtr(smtest::VELT_ATR);
        auto applet = veltApplet(&sender);
        fillSlots(*applet->pack(), c.emptySlot);
        bytes answer = hex("55");
        const Outcome o = outcomeOf([&] { applet->pack()->sm(c.command, answer); });
        EXPECT_EQ(o.code, c.code);
        if (c.source) {
            EXPECT_TRUE(smtest::endsWith(o.file, c.source)) << o.file;
        }
        EXPECT_EQ(toHex(answer), "55");
        EXPECT_TRUE(sender.script()->sent.empty());
    }
}

// What the card answers, and what sm makes of it. The status word is never judged here.
struct AnswerCase {
    const char* what;
    std::function<bytes(const bytes& header)> answer;
    int code;
    const char* result;
};

// Each answer is built against the header 0C 2A 80 86 of the command sent; the rows that raise
// expect the buffer to stay 55.
const AnswerCase ANSWERS[] = {
    {"refusal", [](const bytes&) { return hex("69 82"); }, NO_ERROR, "69 82"},
    {"success without data", [](const bytes&) { return hex("90 00"); }, NO_ERROR, "90 00"},
    {"data", [](const bytes& h) { return answerFor(h, hex("01 02 03"), hex("90 00")); }, NO_ERROR,
     "01 02 03 90 00"},
    {"other indicator byte", [](const bytes& h) { return answerFor(h, hex("0A"), hex("90 00"), 0x7F); },
     NO_ERROR, "0A 90 00"},
    {"data under an error status", [](const bytes& h) { return answerFor(h, hex("BB"), hex("62 83")); },
     NO_ERROR, "BB 62 83"},
    {"a whole block of data", [](const bytes& h) { return answerFor(h, smtest::pattern(8, 2), hex("90 00")); },
     NO_ERROR, "02 09 10 17 1E 25 2C 33 90 00"},
    {"objects in the other order", [](const bytes& h) {
         // With one plain byte, object 87 is exactly 11 bytes, so the cut at 11 separates it from
         // 8E 08 and its MAC.
         const bytes a = answerFor(h, hex("01"), hex("90 00"));
         const bytes object87(a.begin(), a.begin() + 11);
         const bytes object8E(a.begin() + 11, a.end() - 2);
         return join({object8E, object87, hex("90 00")});
     }, NO_ERROR, "01 90 00"},
    {"one byte", [](const bytes&) { return hex("90"); }, 0x6281, "55"},
    {"no 8E", [](const bytes& h) { bytes a = answerFor(h, hex("01"), hex("90 00")); return join({bytes(a.begin(), a.begin() + 11), hex("90 00")}); },
     0x6281, "55"},
    {"no 87", [](const bytes& h) { bytes a = answerFor(h, hex("01"), hex("90 00")); return bytes(a.begin() + 11, a.end()); },
     0x6281, "55"},
    {"one wrong MAC byte", [](const bytes& h) { bytes a = answerFor(h, hex("01"), hex("90 00")); a[a.size() - 5] ^= 0x80; return a; },
     0x6281, "55"},
    {"MAC of 7 bytes", [](const bytes& h) { bytes a = answerFor(h, hex("01"), hex("90 00")); a[12] = 0x07; a.erase(a.end() - 3); return a; },
     0x6281, "55"},
    {"truncated 8E", [](const bytes& h) { bytes a = answerFor(h, hex("01"), hex("90 00")); a.erase(a.end() - 6, a.end() - 2); return a; },
     0x6281, "55"},
    {"truncated 87", [](const bytes& h) { bytes a = answerFor(h, smtest::pattern(20, 1), hex("90 00")); return join({bytes(a.begin(), a.begin() + 12), hex("90 00")}); },
     0x6281, "55"},
    {"empty 87", [](const bytes&) { return hex("87 00 8E 08 01 02 03 04 05 06 07 08 90 00"); },
     0x6281, "55"},
    {"cryptogram not in whole blocks", [](const bytes& h) {
         // Length 0B covers the indicator and 10 bytes, which are not whole 8-byte blocks; the MAC
         // over them is valid, so the MAC check alone would not refuse it.
         const bytes object87 = join({hex("87 0B 01"), smtest::pattern(10, 1)});
         const bytes mac = simcards::retailMac(KEYS[1], simcards::padZeros(join({h, hex("00 00 00 00"), object87})));
         return join({object87, hex("8E 08"), mac, hex("90 00")});
     }, 0x6281, "55"},
    {"bad padding", [](const bytes& h) {
         // Eight bytes encrypted without method-2 padding, so decryption finds no valid padding
         // even though the MAC matches.
         const bytes object87 = join({hex("87 09 01"), simcards::tdesCbcEncrypt(KEYS[3], {}, smtest::pattern(8, 9))});
         const bytes mac = simcards::retailMac(KEYS[1], simcards::padZeros(join({h, hex("00 00 00 00"), object87})));
         return join({object87, hex("8E 08"), mac, hex("90 00")});
     }, 0x6281, "55"},
    {"largest 87 that fits", [](const bytes& h) { return answerFor(h, smtest::pattern(247, 3), hex("90 00")); },
     NO_ERROR, nullptr},
    {"87 of 257 bytes", [](const bytes&) {
         // 248 plain bytes pad to 256, so with the indicator the value is 257 bytes, more than a
         // one-byte length can state.
         const bytes value = join({hex("01"), cryptogramOf(smtest::pattern(248, 3))});
         return join({hex("87 FF 01 01"), value, hex("8E 08 01 02 03 04 05 06 07 08 90 00")});
     }, 0x6281, "55"},
};

TEST(VeltSm, AnswerTable) {
    // Every row sends the same protected command; only the card's answer changes.
    const Expected e = expectedFor(hex("0C 2A 80 86"), {});
    for (const AnswerCase& c : ANSWERS) {
        SCOPED_TRACE(c.what);
        ScriptedSender sender;
        sender.withAtr(smtest::VELT_ATR).expect(e.command, c.answer(hex("0C 2A 80 86")));
        auto applet = veltApplet(&sender);
        fillSlots(*applet->pack());
        bytes answer = hex("55");
        const Outcome o = outcomeOf([&] { applet->pack()->sm(hex("00 2A 80 86"), answer); });
        EXPECT_EQ(o.code, c.code);
        if (o.code != NO_ERROR) {
            EXPECT_TRUE(smtest::endsWith(o.file, "pack_velt.cpp")) << o.file;
        }
        if (c.result) {
            EXPECT_EQ(toHex(answer), c.result);
        } else {
            // For the row with no result string, 247 plain bytes, padded to 248 with an object 87
            // of length F9, must come back whole with 90 00.
            EXPECT_EQ(answer, join({smtest::pattern(247, 3), hex("90 00")}));
        }
    }
}

TEST(VeltSm, AnswerBufferAndSlots) {
    smtest::PlayedCard card(smtest::VELT_ATR);
    // The answer is built from the header actually sent, so the MAC fits whatever CLA the applet
    // chose.
    card.then([](const bytes& command) {
        return answerFor(bytes(command.begin(), command.begin() + 4), hex("42"), hex("90 00"));
    });
    auto applet = veltApplet(&card);
    fillSlots(*applet->pack());
    bytes answer;
    applet->pack()->sm(hex("00 2A 80 86 01 07"), answer);
    EXPECT_EQ(toHex(answer), "42 90 00");
    // The applet passes the sender a 257-byte answer buffer, even though the caller's buffer was
    // empty.
    EXPECT_EQ(card.bufferSizes(), (std::vector<std::size_t>{257}));
    // sm leaves both key slots as they were set.
    EXPECT_EQ(applet->pack()->keyGet(1), KEYS[1]);
    EXPECT_EQ(applet->pack()->keyGet(3), KEYS[3]);
}

TEST(VeltSm, ChainIsNotOffered) {
    ScriptedSender sender;
    sender.withAtr(smtest::VELT_ATR);
    auto applet = veltApplet(&sender);
    bytes answer = hex("55");
    const Outcome o = outcomeOf([&] { applet->pack()->chain(hex("00 2A 80 86"), answer); });
    EXPECT_EQ(o.code, 0xFACE);
    EXPECT_TRUE(smtest::endsWith(o.file, "pack_velt.cpp")) << o.file;
    EXPECT_EQ(toHex(answer), "55");
}

class VeltRoundTrip : public ::testing::Test {
protected:
    // Each test gets a fresh echo card and applet with both slots filled, so the counts read
    // through channel() start from that card.
    void SetUp() override {
        m_card = smtest::echoVeltCard();
        m_applet = veltApplet(m_card.get());
        fillSlots(*m_applet->pack());
    }

    // Reaches into the simulated card's Velt applet to see the plain command it decrypted and how
    // many protected commands it took.
    simcards::VeltSecureChannel& channel() {
        return m_card->applet<simcards::VeltApplet>()->secureMessaging();
    }

    std::unique_ptr<simcards::SimulatedCard> m_card;
    std::unique_ptr<IApplet> m_applet;
};

TEST_F(VeltRoundTrip, EchoOfDataAcrossBlockBoundaries) {
    // The sizes fall one below, at and one above a block, up to 231, the largest data whose
    // protected Lc still fits one byte.
    for (std::size_t n : {1u, 7u, 8u, 9u, 24u, 128u, 200u, 231u}) {
        SCOPED_TRACE(n);
        const bytes data = smtest::pattern(n, static_cast<u8>(n));
        bytes answer(1026, 0xEE);
        m_applet->pack()->sm(join({hex("80 E0 00 00"), one(n), data}), answer);
        EXPECT_EQ(answer, join({data, hex("90 00")}));
        // The card sees the plain CLA 80, without the bits the host adds for protection.
        EXPECT_EQ(channel().lastPlainCommand().cla, 0x80);
        EXPECT_EQ(channel().lastPlainCommand().data, data);
    }
    // One protected command per size, eight in all.
    EXPECT_EQ(channel().protectedCommands(), 8u);
}

TEST_F(VeltRoundTrip, AnswersWithAndWithoutData) {
    // P2 sets the count E1 returns; 247 is the largest answer whose object 87 still fits one
    // length byte.
    for (std::size_t n : {0u, 1u, 8u, 100u, 247u}) {
        SCOPED_TRACE(n);
        bytes answer(2, 0xEE);
        m_applet->pack()->sm(join({hex("00 E1 00"), one(n)}), answer);
        EXPECT_EQ(answer, join({smtest::pattern(n, 0xE1), hex("90 00")}));
    }
    // 248 bytes encrypt to an object 87 of 257 bytes, beyond its one-byte length.
    bytes answer = hex("55");
    EXPECT_EQ(outcomeOf([&] { m_applet->pack()->sm(hex("00 E1 00 F8"), answer); }).code, 0x6281);
    EXPECT_EQ(toHex(answer), "55");
}

TEST_F(VeltRoundTrip, StatusWordsAreLeftToTheCaller) {
    bytes answer;
    m_applet->pack()->sm(hex("00 E2 6A 82"), answer);
    EXPECT_EQ(toHex(answer), "6A 82");
    // Unknown INS: the card's 6D 00 reaches the caller as a status word, not as a raised error.
    m_applet->pack()->sm(hex("00 77 00 00 01 AA"), answer);
    EXPECT_EQ(toHex(answer), "6D 00");
    // Keys the card does not share: the card refuses the MAC with a bare status word.
    m_applet->pack()->keySet(1, KEYS[0]);
    m_applet->pack()->sm(hex("00 E0 00 00 01 AA"), answer);
    EXPECT_EQ(toHex(answer), "69 88");
    // Only the two commands whose MAC the card accepted are counted; the refused one is not.
    EXPECT_EQ(channel().protectedCommands(), 2u);
}

}  // namespace
