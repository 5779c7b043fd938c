// The Gost2 key-object facet against the exact command bytes: argument checks before
// anything is sent (0x6B00), answer lengths after a good status word (0x6281), and status
// words judged by the family's table first.
#include <gtest/gtest.h>

#include <functional>

#include "applet_gost2.h"
#include "support/hex.h"
#include "support/raised.h"
#include "support/scripted_sender.h"

using namespace libapdu;
using namespace testing_support;

namespace {

// Appended after any answer data; the leading space keeps it apart from the last data byte, so an
// answer with no data is written as a bare "90 00".
const std::string OK = " 90 00";

// The applet sends each command through the scripted sender, which answers from the queue that
// expect fills, one exchange per command in order.
struct Gost2Keys : public ::testing::Test {
    Gost2Keys& expect(const std::string& command, const std::string& answer) {
        sender.expect(command, answer);
        return *this;
    }
    IAppCrypto& crypto() { return *applet.crypto(); }
    // Counts the commands the applet really sent; a zero after refused calls shows the argument
    // checks raise 0x6B00 before anything reaches the card.
    std::size_t sent() const { return sender.script()->sent.size(); }
    // The code the family's error table gives a status word, found by raising that word through
    // the applet's own error object, so tests compare against it without writing the code in.
    int codeOf(u16 sw) { return raised([&] { applet.error()->raiseSW(sw); }); }

    // Declared before the applet, so it is built first; the applet is given its address.
    testing_support::ScriptedSender sender;
    CAppletGost2 applet{&sender};
};

std::string filled(std::size_t n, u8 value) { return toHex(bytes(n, value)); }

}  // namespace

TEST_F(Gost2Keys, GenerateAKeyPair) {
    EXPECT_EQ(raised([&] { crypto().genKeyPair(3, false); }), 0x6B00);
    EXPECT_EQ(raised([&] { crypto().genKeyPair(0, true); }), 0x6B00);
    EXPECT_EQ(sent(), 0u);

    // The data is the first argument, 01, then the flag as 01 or 00, and the answer must be the
    // single key-number byte: no data or two bytes raise 0x6281, while a status such as 6A 84
    // comes back as its own code.
    expect("80 1C 50 00 03 02 01 01 00", "07" + OK)
        .expect("80 1C 50 00 03 01 01 00 00", "2A" + OK)
        .expect("80 1C 50 00 03 01 01 00 00", "90 00")
        .expect("80 1C 50 00 03 01 01 00 00", "07 08" + OK)
        .expect("80 1C 50 00 03 01 01 00 00", "6A 84");
    EXPECT_EQ(crypto().genKeyPair(2, true), 0x07);
    EXPECT_EQ(crypto().genKeyPair(1, false), 0x2A);
    EXPECT_EQ(raised([&] { crypto().genKeyPair(1, false); }), 0x6281);
    EXPECT_EQ(raised([&] { crypto().genKeyPair(1, false); }), 0x6281);
    EXPECT_EQ(raised([&] { crypto().genKeyPair(1, false); }), 0x6A84);
}

TEST_F(Gost2Keys, RemoveAKeyPair) {
    // Kinds 1 and 2 and key number 0 are refused without a command.
    EXPECT_EQ(raised([&] { crypto().removeKeyPair(5, 1); }), 0x6B00);
    EXPECT_EQ(raised([&] { crypto().removeKeyPair(5, 2); }), 0x6B00);
    EXPECT_EQ(raised([&] { crypto().removeKeyPair(0, 3); }), 0x6B00);
    EXPECT_EQ(sent(), 0u);
    // The data is the kind then the key number, with no Le; 6A 82 from the card comes back
    // unchanged.
    expect("80 1C 60 00 02 03 05", "90 00").expect("80 1C 60 00 02 04 05", "6A 82");
    crypto().removeKeyPair(5, 3);
    EXPECT_EQ(raised([&] { crypto().removeKeyPair(5, 4); }), 0x6A82);
}

TEST_F(Gost2Keys, PublicKey) {
    EXPECT_EQ(raised([&] { crypto().getPublicKey(2, 1); }), 0x6B00);
    EXPECT_EQ(raised([&] { crypto().getPublicKey(0, 1); }), 0x6B00);
    EXPECT_EQ(raised([&] { crypto().getPublicKey(5, 1); }), 0x6B00);
    EXPECT_EQ(sent(), 0u);
    // Key number 0 goes to the card as it is.
    expect("80 1C 70 00 02 01 00 00", filled(64, 0x4B) + OK)
        .expect("80 1C 70 00 02 03 09 00", filled(63, 0x4B) + OK)
        .expect("80 1C 70 00 02 04 09 00", filled(65, 0x4B) + OK);
    // The answer must be exactly 64 bytes: 63 and 65 both raise 0x6281.
    EXPECT_EQ(crypto().getPublicKey(1, 0), bytes(64, 0x4B));
    EXPECT_EQ(raised([&] { crypto().getPublicKey(3, 9); }), 0x6281);
    EXPECT_EQ(raised([&] { crypto().getPublicKey(4, 9); }), 0x6281);
}

TEST_F(Gost2Keys, ObjectLists) {
    const std::function<void()> refused[] = {
        [&] { crypto().getListCryptObjects(0, 1); },
        [&] { crypto().getListCryptObjects(5, 1); },
        [&] { crypto().getListCryptObjects(1, 0); },
    };
    for (const auto& call : refused) EXPECT_EQ(raised(call), 0x6B00);
    EXPECT_EQ(sent(), 0u);

    // Each case queues one list exchange and then makes the call. Kind 3's six bytes fail and its
    // eight pass; kind 1's six pass and its four fail; the kind 2 and 4 answers shown pass, and an
    // empty list passes for every kind.
    struct Case {
        u8 kind;
        std::string answer;
        int code;
    } cases[] = {
        {3, "01 02 00 00 02 01", 0x6281}, {4, "01 02 00 00 02 01", NO_ERROR},
        {3, "01 02 00 00 02 01 00 00", NO_ERROR}, {1, "01 02 03 02 01 04", NO_ERROR},
        {1, "01 02 03 02", 0x6281},       {2, "01 02 03 04 05", NO_ERROR},
        {1, "", NO_ERROR}, {2, "", NO_ERROR}, {3, "", NO_ERROR}, {4, "", NO_ERROR},
    };
    for (const Case& c : cases) {
        // The kind is written as one digit after 0, which holds for kinds 1 to 4; the second
        // argument, 1, becomes the byte after it.
        expect("80 1C 10 00 02 0" + std::to_string(c.kind) + " 01 00", c.answer + OK);
        bytes list;
        EXPECT_EQ(raised([&] { list = crypto().getListCryptObjects(c.kind, 1); }), c.code)
            << int(c.kind) << ": " << c.answer;
        if (c.code == NO_ERROR) {
            EXPECT_EQ(list, hex(c.answer));
        }
    }
}

TEST_F(Gost2Keys, HashInThreeSteps) {
    // Selectors 0, 4 and FF are refused, as are an empty chunk and one over 255 bytes.
    for (u8 selector : {0, 4, 0xFF}) EXPECT_EQ(raised([&] { crypto().startHash(selector); }), 0x6B00);
    EXPECT_EQ(raised([&] { crypto().continueHash({}); }), 0x6B00);
    EXPECT_EQ(raised([&] { crypto().continueHash(bytes(256, 0x11)); }), 0x6B00);
    EXPECT_EQ(sent(), 0u);

    // Start puts the selector in P2 and sends no data; continue sends the chunk with its length as
    // Lc; finish sends only Le 00.
    expect("80 3E 30 01", "90 00")
        .expect("80 3E 30 03", "90 00")
        .expect("80 3E 40 00 01 AB", "90 00")
        .expect("80 3E 40 00 FF " + filled(255, 0x11), "90 00")
        .expect("80 3E 50 00 00", filled(32, 0x48) + OK)
        .expect("80 3E 50 00 00", filled(64, 0x48) + OK)
        .expect("80 3E 50 00 00", filled(33, 0x48) + OK)
        .expect("80 3E 50 00 00", "90 00");
    crypto().startHash(1);
    crypto().startHash(3);
    crypto().continueHash({0xAB});
    crypto().continueHash(bytes(255, 0x11));
    // Finish takes 32 or 64 bytes whichever selector was started last; 33 bytes or none raise
    // 0x6281.
    EXPECT_EQ(crypto().finishHash(), bytes(32, 0x48));
    EXPECT_EQ(crypto().finishHash(), bytes(64, 0x48));
    EXPECT_EQ(raised([&] { crypto().finishHash(); }), 0x6281);
    EXPECT_EQ(raised([&] { crypto().finishHash(); }), 0x6281);
}

TEST_F(Gost2Keys, SignAHash) {
    const bytes hash(32, 0x68);
    const std::string h = toHex(hash);
    // Refused before sending: key 0, a hash of 31 or 33 bytes, extra data of 5 or 33 bytes; 6 and
    // 32 extra bytes are taken below.
    const std::function<void()> refused[] = {
        [&] { crypto().signUseHashData(0, {}, hash); },
        [&] { crypto().signUseHashData(1, {}, bytes(31, 0x68)); },
        [&] { crypto().signUseHashData(1, {}, bytes(33, 0x68)); },
        [&] { crypto().signUseHashData(1, bytes(5, 0xE0), hash); },
        [&] { crypto().signUseHashData(1, bytes(33, 0xE0), hash); },
    };
    for (const auto& call : refused) EXPECT_EQ(raised(call), 0x6B00);
    EXPECT_EQ(sent(), 0u);

    // Data is 01 00 without extra, or 02, the extra's length and the extra; then the 32-byte hash
    // and Le 00. Lc is 1+1+32 = 0x22, or 1+1+6+32 = 0x28 and 1+1+32+32 = 0x42 with extra.
    expect("80 3E 10 01 22 01 00 " + h + " 00", filled(64, 0x53) + OK)
        .expect("80 3E 10 01 28 02 06 " + filled(6, 0xE0) + " " + h + " 00", filled(64, 0x53) + OK)
        .expect("80 3E 10 01 42 02 20 " + filled(32, 0xE0) + " " + h + " 00", filled(64, 0x53) + OK)
        .expect("80 3E 10 01 22 01 00 " + h + " 00", filled(63, 0x53) + OK)
        .expect("80 3E 10 01 22 01 00 " + h + " 00", filled(64, 0x53) + " 6A 80");
    EXPECT_EQ(crypto().signUseHashData(1, {}, hash), bytes(64, 0x53));
    EXPECT_EQ(crypto().signUseHashData(2, bytes(6, 0xE0), hash), bytes(64, 0x53));
    EXPECT_EQ(crypto().signUseHashData(2, bytes(32, 0xE0), hash), bytes(64, 0x53));
    EXPECT_EQ(raised([&] { crypto().signUseHashData(1, {}, hash); }), 0x6281);
    // The status word is judged before the length: a whole signature under 6A80 is 6A80's.
    EXPECT_EQ(raised([&] { crypto().signUseHashData(1, {}, hash); }), codeOf(0x6A80));
    // Keeps the check above meaningful: if 6A80 mapped to 0x6281, status-first and length-first
    // judging could not be told apart.
    EXPECT_NE(codeOf(0x6A80), 0x6281);
}

TEST_F(Gost2Keys, AgreeAKey) {
    const bytes peer(64, 0x50);
    const bytes value(8, 0x56);
    const std::string body = toHex(peer) + " " + toHex(value);
    // Refused before sending: a 63-byte peer key, a 7-byte value, key 0 and parameter set 3.
    const std::function<void()> refused[] = {
        [&] { crypto().genAgreementKey(bytes(63, 0x50), value, 5, 2, false); },
        [&] { crypto().genAgreementKey(peer, bytes(7, 0x56), 5, 2, false); },
        [&] { crypto().genAgreementKey(peer, value, 0, 2, false); },
        [&] { crypto().genAgreementKey(peer, value, 5, 3, false); },
    };
    for (const auto& call : refused) EXPECT_EQ(raised(call), 0x6B00);
    EXPECT_EQ(sent(), 0u);

    // Bytes 0, 31 and 32 are marked, so the expected result starts 01 and ends 32, and a slice
    // reaching byte 32 would show.
    bytes agreed(64, 0x41);
    agreed[0] = 0x01;
    agreed[31] = 0x32;
    agreed[32] = 0x33;
    // A given parameter set: only the agreement.
    expect("80 5C 10 04 4B 05 02 01 " + body, toHex(agreed) + OK);
    // Lc 0x4B is 75 = key 05, set 02, 01, the 64-byte peer key and the 8-byte value; no Le is
    // sent, and only the first 32 of the 64 answer bytes are returned.
    EXPECT_EQ(crypto().genAgreementKey(peer, value, 5, 2, false),
              bytes(agreed.begin(), agreed.begin() + 32));

    // Parameter set 0: the key's entry names it, among the pairs of the flag's kind.
    expect("80 1C 10 00 02 04 05 00", "05 01 00 00 06 02 00 00" + OK)
        .expect("80 5C 10 04 4B 05 01 01 " + body, toHex(agreed) + OK);
    // With the flag set, kind 4 is listed for key 5; its entry 05 01 00 00 names set 01, which the
    // agreement then sends. With the flag clear, kind 3 is listed instead.
    EXPECT_EQ(crypto().genAgreementKey(peer, value, 5, 0, true).size(), 32u);

    struct Refusal {
        std::string list;
        int code;
    } entries[] = {
        {"06 01 00 00", 0x6B00},  // another key's entry
        {"", 0x6B00},             // no entry
        {"05 01 00 00 06", 0x6281},  // a list of kind 3 whose length is no multiple of 4
    };
    for (const Refusal& r : entries) {
        expect("80 1C 10 00 02 03 05 00", r.list + OK);
        EXPECT_EQ(raised([&] { crypto().genAgreementKey(peer, value, 5, 0, false); }), r.code) << r.list;
    }

    // The agreement answer must be exactly 64 bytes; 67 05 is raised as the family's table maps
    // it, 0x6900.
    expect("80 5C 10 04 4B 05 02 01 " + body, filled(63, 0x41) + OK)
        .expect("80 5C 10 04 4B 05 02 01 " + body, filled(65, 0x41) + OK)
        .expect("80 5C 10 04 4B 05 02 01 " + body, "67 05");
    EXPECT_EQ(raised([&] { crypto().genAgreementKey(peer, value, 5, 2, false); }), 0x6281);
    EXPECT_EQ(raised([&] { crypto().genAgreementKey(peer, value, 5, 2, false); }), 0x6281);
    EXPECT_EQ(raised([&] { crypto().genAgreementKey(peer, value, 5, 2, false); }), 0x6900);
}

TEST_F(Gost2Keys, OperationsTheFamilyLacks) {
    const std::function<void()> lacking[] = {
        [&] { crypto().select({0x3F00}); },
        [&] { crypto().create(1, CCryptoInfo()); },
        [&] { crypto().remove(); },
        [&] { crypto().info(); },
        [&] { crypto().list(0); },
        [&] { crypto().encrypt({0x01}); },
        [&] { crypto().decrypt({0x01}); },
        [&] { crypto().provider(0x1001); },
    };
    // Each of these raises 0xFACE and sends nothing.
    for (const auto& call : lacking) EXPECT_EQ(raised(call), 0xFACE);
    EXPECT_EQ(sent(), 0u);
}
