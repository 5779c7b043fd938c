// Secure messaging and chaining of the Vuvizoduv family: the key agreement, the exact bytes of
// protected and chained pieces, GET RESPONSE, the checks on the card's group and answers, and
// round trips through the simulated card.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "applet_vuvizoduv.h"
#include "cards/sm_dh_groups.h"
#include "cards/sm_vuvizoduv_card.h"
#include "sm_dh_script.h"
#include "sm_echo_cards.h"
#include "sm_outcome.h"
#include "sm_senders.h"
#include "support/freed_memory.h"
#include "support/hex.h"

using namespace libapdu;
using smtest::DhScript;
using smtest::Outcome;
using smtest::outcomeOf;
using smtest::PlayedCard;
using smtest::pattern;
using namespace testing_support;

namespace {

// A plain command with a short or extended Lc as its data needs.
bytes withData(const char* header, const bytes& data) {
    bytes command = hex(header);
    // Above 255 bytes the Lc takes three bytes, 00 and then the length's high and low bytes, so
    // 300 bytes give 00 01 2C while 10 bytes give the single byte 0A; no Le is ever added.
    if (data.size() > 0xFF) {
        command.push_back(0x00);
        command.push_back(static_cast<u8>(data.size() >> 8));
    }
    command.push_back(static_cast<u8>(data.size() & 0xFF));
    return join({command, data});
}

// The first or second 224 bytes.
bytes half(const bytes& data, std::size_t which) {
    // The caller must pass 0 or 1 and data of at least 224 × (which + 1) bytes, because the range
    // is not checked; the tests only use it on 448 bytes.
    const auto from = data.begin() + static_cast<std::ptrdiff_t>(224 * which);
    return bytes(from, from + 224);
}

// Each test builds a fresh applet over its own sender, so every scripted exchange starts from its
// first step.
std::unique_ptr<IApplet> vuvizoduvApplet(ISender* sender) {
    return std::unique_ptr<IApplet>(new CAppletVuvizoduv(sender));
}

TEST(VuvizoduvSm, TenDataBytesInOneProtectedPiece) {
    DhScript dh;
    PlayedCard card;
    // agreeOn scripts the two key agreement exchanges on the card; the protected piece and the
    // closing 80 86 FF FF are then expected after them, in that order.
    dh.agreeOn(card);
    const bytes data = pattern(10, 0x10);
    // The only piece carries CLA 8C and counter 1, and the card's AA BB 90 00 is what the caller
    // must get back.
    card.then(dh.expectPiece(hex("8C DA 01 02"), data, 1, hex("AA BB 90 00")))
        .then("80 86 FF FF", "90 00");
    auto applet = vuvizoduvApplet(&card);
    // The 300 bytes of EE show that sm replaces the caller's answer with the card's four bytes
    // instead of appending to it.
    bytes answer(300, 0xEE);
    applet->pack()->sm(withData("80 DA 01 02", data), answer);
    EXPECT_EQ(toHex(answer), "AA BB 90 00");
    // Four exchanges: the two agreement steps, the piece and the closing, so index 2 is the piece.
    ASSERT_EQ(card.sent().size(), 4u);
    const bytes& piece = card.sent()[2];
    // Lc 1E, then 87 81 11 01 and a cryptogram of 16 bytes.
    EXPECT_EQ(toHex(bytes(piece.begin(), piece.begin() + 9)), "8C DA 01 02 1E 87 81 11 01");
    // Four header bytes, one Lc byte and 30 data bytes add up to the whole piece, so no Le follows
    // it.
    EXPECT_EQ(piece.size(), 5u + 0x1E);
}

TEST(VuvizoduvSm, PiecesAcrossThePieceSize) {
    struct Case {
        std::size_t data;
        std::vector<std::size_t> pieces;
        const char* firstPrefix;
    };
    // The cases straddle 224, the largest piece: 225 bytes already need a second piece of one
    // byte, and the first piece then reads 9C instead of 8C. The cryptogram lengths in the table,
    // 16 for 8 or 10 bytes and 0xE9 - 1 = 232 for 224, grow to the next multiple of 8 with at
    // least one byte added.
    const Case cases[] = {
        {8, {8}, "8C DA 01 02 1E 87 81 11 01"},
        {224, {224}, "8C DA 01 02 F6 87 81 E9 01"},
        {225, {224, 1}, "9C DA 01 02 F6 87 81 E9 01"},
        {448, {224, 224}, "9C DA 01 02 F6 87 81 E9 01"},
        {449, {224, 224, 1}, "9C DA 01 02 F6 87 81 E9 01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        DhScript dh;
        PlayedCard card;
        dh.agreeOn(card);
        const bytes data = pattern(c.data, 0x20);
        std::size_t offset = 0;
        u8 counter = 1;
        // The pieces cut the data in order at the offsets summed so far, 0, 224 and 448 for 449
        // bytes, and each piece but the last is expected with CLA 9C.
        for (std::size_t i = 0; i < c.pieces.size(); ++i) {
            const bool last = i + 1 == c.pieces.size();
            const bytes part(data.begin() + static_cast<std::ptrdiff_t>(offset),
                             data.begin() + static_cast<std::ptrdiff_t>(offset + c.pieces[i]));
            card.then(dh.expectPiece(hex(last ? "8C DA 01 02" : "9C DA 01 02"), part, counter,
                                     last ? hex("90 00") : hex("90 00")));
            offset += c.pieces[i];
            // The expected counters rise by two per piece, 1, 3, 5, so the third piece of 449
            // bytes carries 5.
            counter = static_cast<u8>(counter + 2);
        }
        card.then("80 86 FF FF", "90 00");
        auto applet = vuvizoduvApplet(&card);
        bytes answer;
        applet->pack()->sm(withData("80 DA 01 02", data), answer);
        EXPECT_EQ(toHex(answer), "90 00");
        ASSERT_GE(card.sent().size(), 3u);
        // Only the first piece's prefix is compared; it sits at index 2 behind the two agreement
        // exchanges, and its Lc stays F6 whether or not more pieces follow.
        EXPECT_EQ(toHex(bytes(card.sent()[2].begin(), card.sent()[2].begin() + 9)), c.firstPrefix);
    }
}

TEST(VuvizoduvSm, CommandWithoutDataGoesOutUnchanged) {
    // The three forms are a bare header, a header with a short Le and one with the extended Le 00
    // 01 00; none of them carries data.
    for (const char* plain : {"80 CA 01 02", "80 CA 01 02 00", "00 CA 01 02 00 01 00"}) {
        SCOPED_TRACE(plain);
        DhScript dh;
        PlayedCard card;
        dh.agreeOn(card);
        // The script still expects the key agreement before the unchanged command and the closing
        // 80 86 FF FF after it.
        card.then(plain, "01 02 90 00").then("80 86 FF FF", "90 00");
        auto applet = vuvizoduvApplet(&card);
        bytes answer;
        applet->pack()->sm(hex(plain), answer);
        EXPECT_EQ(toHex(answer), "01 02 90 00");
    }
}

TEST(VuvizoduvSm, GetResponseCollectsTheRest) {
    struct Case {
        const char* first;
        const char* getResponse;
    };
    // Both 61 xx and 6D xx lead to GET RESPONSE with xx as its Le, 61 00 included; the fetched 33
    // with 61 01 then asks for one more byte.
    for (const Case& c : {Case{"11 22 61 10", "00 C0 00 00 10"}, Case{"11 22 6D 08", "00 C0 00 00 08"},
                          Case{"11 22 61 00", "00 C0 00 00 00"}}) {
        SCOPED_TRACE(c.first);
        DhScript dh;
        PlayedCard card;
        dh.agreeOn(card);
        const bytes data = pattern(3, 0x30);
        card.then(dh.expectPiece(hex("8C DA 01 02"), data, 1, hex(c.first)))
            .then(c.getResponse, "33 61 01")
            .then("00 C0 00 00 01", "44 90 00")
            .then("80 86 FF FF", "90 00");
        auto applet = vuvizoduvApplet(&card);
        bytes answer;
        applet->pack()->sm(withData("80 DA 01 02", data), answer);
        // The data of every answer is joined in order, and only the last status word, 90 00, is
        // kept.
        EXPECT_EQ(toHex(answer), "11 22 33 44 90 00");
        // Each exchange gets a buffer of its own.
        for (std::size_t size : card.bufferSizes()) EXPECT_EQ(size, 258u);
    }
}

TEST(VuvizoduvSm, GroupObjectsInAnyOrderAndGeneratorShorterOrLongerThanItsValue) {
    struct Case {
        const char* what;
        std::function<bytes(const DhScript&)> first;
    };
    const Case cases[] = {
        {"82, 80, an extra object, 81", [](const DhScript& dh) {
             // Tags 80, 81 and 82 hold g, p and y; this case puts them out of order with an
             // unknown 9F object between them, which the host must skip.
             return join({smtest::berTlv(0x82, dh.y()), smtest::berTlv(0x80, dh.g),
                         smtest::berTlv(0x9F, hex("01 02")), smtest::berTlv(0x81, dh.p), hex("90 00")});
         }},
        {"g at the length of p", [](const DhScript& dh) {
             // g keeps the value 2 but is left-padded with zeros to the length of p.
             bytes g(dh.p.size() - 1, 0x00);
             g.push_back(0x02);
             return join({smtest::groupObjects(g, dh.p, dh.y()), hex("90 00")});
         }},
        {"p with a leading zero byte", [](const DhScript& dh) {
             return join({smtest::groupObjects(dh.g, join({hex("00"), dh.p}), dh.y()), hex("90 00")});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DhScript dh;
        PlayedCard card;
        dh.agreeOn(card);
        // The first answer is the case's; the rest of the exchange stays the script's.
        const bytes first = c.first(dh);
        // played answers the first agreement with the case's bytes and forwards the second
        // exchange to the scripted card.
        PlayedCard played;
        played.then("80 48 00 80 00", toHex(first));
        bool secondSeen = false;
        played.then([&](const bytes& command) {
            secondSeen = true;
            bytes ignored;
            // The scripted card has to see the first agreement command before the second, so that
            // command is replayed to it here and its answer dropped.
            card.send(hex("80 48 00 80 00"), ignored);
            bytes answer;
            card.send(command, answer);
            return answer;
        });
        const bytes data = hex("5A");
        played.then([&](const bytes& command) {
            // The piece must equal the one built from the script's keys, so the altered encodings
            // must lead to the same keys as the script's own answer.
            EXPECT_EQ(toHex(command), toHex(dh.piece(hex("8C DA 01 02"), data, 1)));
            return hex("90 00");
        });
        played.then("80 86 FF FF", "90 00");
        auto applet = vuvizoduvApplet(&played);
        bytes answer;
        applet->pack()->sm(withData("80 DA 01 02", data), answer);
        EXPECT_TRUE(secondSeen);
        EXPECT_EQ(toHex(answer), "90 00");
    }
}

TEST(VuvizoduvSm, SecondAnswerOfExactly32DataBytes) {
    for (std::size_t extra : {0u, 5u}) {
        DhScript dh;
        // R is fixed at 32 bytes before the first answer is built, so the script's second answer
        // carries exactly 32 data bytes.
        dh.r = pattern(32, 0x77);
        PlayedCard card;
        card.then("80 48 00 80 00", toHex(dh.firstAnswer()));
        card.then([&](const bytes& command) {
            // The script derives the keys; extra data behind R is ignored by the host.
            PlayedCard inner;
            dh.agreeOn(inner);
            bytes ignored;
            inner.send(hex("80 48 00 80 00"), ignored);
            bytes answer;
            inner.send(command, answer);
            // The extra EE bytes go in just before the status word, so with 5 the second answer
            // carries 37 data bytes, and the piece still has to match the keys from the first 32.
            answer.insert(answer.end() - 2, extra, 0xEE);
            return answer;
        });
        card.then(dh.expectPiece(hex("8C DA 01 02"), hex("01"), 1, hex("90 00")))
            .then("80 86 FF FF", "90 00");
        auto applet = vuvizoduvApplet(&card);
        bytes answer;
        applet->pack()->sm(hex("80 DA 01 02 01 01"), answer);
        EXPECT_EQ(toHex(answer), "90 00");
    }
}

TEST(VuvizoduvSm, StatusWordsOfEveryExchange) {
    struct Case {
        const char* what;
        std::size_t failing;  // 0 first agreement, 1 second, 2 piece, 3 closing
        const char* sw;
        int code;
        const char* answer;
    };
    // The family reads a card's 6B 00 as 0x6400.
    const Case cases[] = {
        {"first agreement refused", 0, "6A 82", 0x6A82, "55"},
        {"first agreement, family word", 0, "6B 00", 0x6400, "55"},
        {"second agreement refused", 1, "69 82", 0x6900, "55"},
        {"piece refused", 2, "66 00", 0x6900, ""},
        {"piece refused after data", 2, "AB 6A 80", 0x6A80, "AB"},
        {"closing refused", 3, "6F 00", 0x6F00, "CD 90 00"},
    };
    // failing picks where the card refuses: the first agreement, the second, the piece, or the
    // closing. The codes show that the family maps some words, with 69 82 and 66 00 both read as
    // 0x6900.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DhScript dh;
        PlayedCard card;
        const bytes sw = hex(c.sw);
        if (c.failing == 0) {
            card.then("80 48 00 80 00", c.sw);
        } else if (c.failing == 1) {
            card.then("80 48 00 80 00", toHex(dh.firstAnswer()));
            card.then([sw](const bytes&) { return sw; });
        } else {
            dh.agreeOn(card);
            const bytes pieceAnswer = c.failing == 2 ? sw : hex("CD 90 00");
            card.then(dh.expectPiece(hex("8C DA 01 02"), hex("01"), 1, pieceAnswer));
            // The closing is scripted only in the case where the piece succeeded, and here it gets
            // the refusing status word.
            if (c.failing == 3) card.then("80 86 FF FF", c.sw);
        }
        auto applet = vuvizoduvApplet(&card);
        // Starting at 55 shows what each failure does to the answer: agreement failures leave it
        // alone, a refused piece empties it or keeps the data before the status word, and a
        // refused closing keeps the full CD 90 00.
        bytes answer = hex("55");
        const Outcome o = outcomeOf([&] { applet->pack()->sm(hex("80 DA 01 02 01 01"), answer); });
        EXPECT_EQ(o.code, c.code);
        EXPECT_EQ(toHex(answer), c.answer);
    }
}

TEST(VuvizoduvSm, RefusedBeforeAnythingIsSent) {
    struct Case {
        const char* what;
        bytes command;
    };
    // The counter is one byte: 128 pieces of 224 bytes at most.
    const Case cases[] = {
        {"shorter than a header", hex("80 DA 01")},
        {"Lc beyond the command", hex("80 DA 01 02 05 01")},
        {"129 pieces", withData("80 DA 01 02", bytes(128 * 224 + 1, 0x01))},
    };
    // 128 pieces use counters 1, 3, … up to 1 + 2 × 127 = 255. The last case's 28 673 bytes, one
    // more than 128 × 224, would need a 129th piece and are refused.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayedCard card;
        auto applet = vuvizoduvApplet(&card);
        bytes answer = hex("55");
        const Outcome o = outcomeOf([&] { applet->pack()->sm(c.command, answer); });
        EXPECT_EQ(o.code, 0x6B00);
        EXPECT_EQ(toHex(answer), "55");
        // All three refusals come before the key agreement starts, so the card sees nothing and
        // the answer keeps its 55.
        EXPECT_TRUE(card.sent().empty());
    }
}

// A hostile or broken card: each case ends in 0x6281 and nothing more is sent.
struct HostileCase {
    const char* what;
    // Adds the card's steps up to the one after which the host must stop.
    std::function<void(DhScript&, PlayedCard&)> card;
};

// Builds the first agreement answer: the group objects made from g, p and y, followed by 90 00.
bytes firstWith(const bytes& g, const bytes& p, const bytes& y) {
    return join({smtest::groupObjects(g, p, y), hex("90 00")});
}

// Scripts only the first agreement exchange, so the host must refuse that answer and never send
// the second.
std::function<void(DhScript&, PlayedCard&)> firstAnswer(std::function<bytes(const DhScript&)> make) {
    return [make](DhScript& dh, PlayedCard& card) { card.then("80 48 00 80 00", toHex(make(dh))); };
}

bytes minus(bytes n, u8 k) {
    // n - k for an n whose last byte is at least k.
    n.back() = static_cast<u8>(n.back() - k);
    return n;
}

// After a full key agreement, the piece is answered by `answer`, and every GET RESPONSE by
// `more`, for as long as the host asks.
std::function<void(DhScript&, PlayedCard&)> pieceAnswered(bytes answer, bytes more, std::size_t fetches) {
    return [answer, more, fetches](DhScript& dh, PlayedCard& card) {
        dh.agreeOn(card);
        card.then([answer](const bytes&) { return answer; });
        for (std::size_t i = 0; i < fetches; ++i)
            card.then([more](const bytes& command) {
                // Each fetch must be a GET RESPONSE, checked by its 00 C0 00 00 header.
                EXPECT_EQ(toHex(bytes(command.begin(), command.begin() + 4)), "00 C0 00 00");
                return more;
            });
    };
}

// Each entry breaks one rule. p must be odd, above 1 and at most 252 bytes; 253 bytes and the
// 256-byte 2048-bit prime are refused. g must lie above 1 and below p and be no longer than p. y
// must lie strictly between 1 and p - 1. Objects 80 and 82 must be present and well formed, and R
// must have 32 bytes.
const HostileCase HOSTILE[] = {
    {"p of zero", firstAnswer([](const DhScript& dh) { return firstWith(dh.g, hex("00"), dh.y()); })},
    {"empty p", firstAnswer([](const DhScript& dh) { return firstWith(dh.g, {}, dh.y()); })},
    {"p of one", firstAnswer([](const DhScript&) { return firstWith(hex("01"), hex("01"), hex("01")); })},
    {"even p", firstAnswer([](const DhScript& dh) { return firstWith(dh.g, minus(dh.p, 1), dh.y()); })},
    {"p of 253 bytes", firstAnswer([](const DhScript& dh) {
         bytes p(253, 0xFF);
         return firstWith(dh.g, p, dh.y());
     })},
    {"2048-bit group", firstAnswer([](const DhScript& dh) {
         const bytes p = simcards::dhPrime2048();
         return firstWith(dh.g, p, smtest::modPow(dh.g, dh.b, p));
     })},
    {"g of zero", firstAnswer([](const DhScript& dh) { return firstWith(hex("00"), dh.p, dh.y()); })},
    {"g of one", firstAnswer([](const DhScript& dh) { return firstWith(hex("01"), dh.p, dh.y()); })},
    {"g equal to p", firstAnswer([](const DhScript& dh) { return firstWith(dh.p, dh.p, dh.y()); })},
    {"g above p", firstAnswer([](const DhScript& dh) { bytes g = dh.p; g.back() = 0xFF; g[0] = 0xFF; return firstWith(join({hex("01"), g}), dh.p, dh.y()); })},
    {"g longer than p", firstAnswer([](const DhScript& dh) { return firstWith(join({bytes(dh.p.size(), 0x00), hex("02")}), dh.p, dh.y()); })},
    {"y of zero", firstAnswer([](const DhScript& dh) { return firstWith(dh.g, dh.p, hex("00")); })},
    {"y of one", firstAnswer([](const DhScript& dh) { return firstWith(dh.g, dh.p, hex("01")); })},
    {"y of p - 1", firstAnswer([](const DhScript& dh) { return firstWith(dh.g, dh.p, minus(dh.p, 1)); })},
    {"y of p", firstAnswer([](const DhScript& dh) { return firstWith(dh.g, dh.p, dh.p); })},
    {"no object 82", firstAnswer([](const DhScript& dh) {
         return join({smtest::berTlv(0x80, dh.g), smtest::berTlv(0x81, dh.p), hex("90 00")});
     })},
    {"no object 80", firstAnswer([](const DhScript& dh) {
         return join({smtest::berTlv(0x81, dh.p), smtest::berTlv(0x82, dh.y()), hex("90 00")});
     })},
    {"no data", firstAnswer([](const DhScript&) { return hex("90 00"); })},
    {"truncated object 82", firstAnswer([](const DhScript& dh) {
         bytes a = firstWith(dh.g, dh.p, dh.y());
         a.erase(a.end() - 12, a.end() - 2);
         return a;
     })},
    {"malformed length", firstAnswer([](const DhScript& dh) {
         return join({hex("80 85 00 00 00 00 01 02"), smtest::berTlv(0x81, dh.p), hex("90 00")});
     })},
    {"short K", firstAnswer([](const DhScript&) {
         // A 32-byte modulus gives a shared secret of 32 bytes at most.
         bytes p(32, 0xC3);
         // C5 makes p odd, and g = 2 and y = 3 lie inside it, so the 32-byte length of p is what
         // this case tests.
         p.back() = 0xC5;
         return firstWith(hex("02"), p, hex("03"));
     })},
    {"short R", [](DhScript& dh, PlayedCard& card) {
         card.then("80 48 00 80 00", toHex(dh.firstAnswer()));
         // An R of 31 bytes, one short of the 32 needed.
         card.then([](const bytes&) { return join({pattern(31, 1), hex("90 00")}); });
     }},
    {"endless 61xx", pieceAnswered(hex("61 01"), hex("00 61 01"), 256)},
    {"endless 6Dxx", pieceAnswered(hex("6D 00"), hex("6D 00"), 256)},
    {"more than 64 KiB", pieceAnswered(join({pattern(1024, 1), hex("61 00")}),
                                       join({pattern(1024, 2), hex("61 00")}), 64)},
};

// The endless 61 01 case scripts 256 fetches, as many as the limit test allows, so the host must
// stop instead of making a 257th. In the 64 KiB case, the piece and 64 fetches carry 65 × 1024
// bytes, one KiB past 65 536.
TEST(VuvizoduvSm, HostileCardTable) {
    for (const HostileCase& c : HOSTILE) {
        SCOPED_TRACE(c.what);
        DhScript dh;
        PlayedCard card;
        c.card(dh, card);
        auto applet = vuvizoduvApplet(&card);
        bytes answer;
        const Outcome o = outcomeOf([&] { applet->pack()->sm(hex("80 DA 01 02 01 01"), answer); });
        EXPECT_EQ(o.code, 0x6281);
        // The code must be raised from pack_vuvizoduv.cpp itself, because the Outcome records the
        // file that raised it.
        EXPECT_TRUE(smtest::endsWith(o.file, "pack_vuvizoduv.cpp")) << o.file;
    }
}

TEST(VuvizoduvSm, GetResponseBoundsLeaveRoomUpToTheirLimits) {
    {
        // 256 fetches in a row.
        DhScript dh;
        PlayedCard card;
        // 255 fetches each bring one 00 byte, and a 256th ends in 90 00, giving 256 data bytes
        // plus the status word.
        pieceAnswered(hex("61 01"), hex("00 61 01"), 255)(dh, card);
        card.then("00 C0 00 00 01", "00 90 00").then("80 86 FF FF", "90 00");
        auto applet = vuvizoduvApplet(&card);
        bytes answer;
        applet->pack()->sm(hex("80 DA 01 02 01 01"), answer);
        EXPECT_EQ(answer.size(), 256u + 2);
    }
    {
        // Exactly 64 KiB of answer data.
        DhScript dh;
        PlayedCard card;
        // The piece's 1024 bytes, 62 fetches of 1024 and a last fetch of 1024 make 64 × 1024 = 65
        // 536 data bytes, the most accepted.
        pieceAnswered(join({pattern(1024, 1), hex("61 00")}), join({pattern(1024, 2), hex("61 00")}),
                      62)(dh, card);
        card.then("00 C0 00 00 00", toHex(join({pattern(1024, 3), hex("90 00")})))
            .then("80 86 FF FF", "90 00");
        auto applet = vuvizoduvApplet(&card);
        bytes answer;
        applet->pack()->sm(hex("80 DA 01 02 01 01"), answer);
        EXPECT_EQ(answer.size(), 64u * 1024 + 2);
    }
}

TEST(VuvizoduvSm, AnswersWithoutStatusWord) {
    struct Case {
        const char* what;
        std::function<void(DhScript&, PlayedCard&)> card;
    };
    // An exchange that brings back less than a status word reads as status 0000.
    const Case cases[] = {
        {"second agreement", [](DhScript& dh, PlayedCard& card) {
             card.then("80 48 00 80 00", toHex(dh.firstAnswer()));
             // The single byte 90 is one byte short of a status word.
             card.then([](const bytes&) { return hex("90"); });
         }},
        {"first agreement", [](DhScript&, PlayedCard& card) { card.then("80 48 00 80 00", ""); }},
        {"piece", pieceAnswered(hex("90"), {}, 0)},
        {"empty piece answer", pieceAnswered({}, {}, 0)},
        {"GET RESPONSE", pieceAnswered(hex("61 10"), {}, 1)},
    };
    // The cases cover empty or one-byte answers to either agreement step and to the piece, and an
    // empty answer to the GET RESPONSE that 61 10 asks for.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DhScript dh;
        PlayedCard card;
        c.card(dh, card);
        auto applet = vuvizoduvApplet(&card);
        bytes answer;
        EXPECT_EQ(outcomeOf([&] { applet->pack()->sm(hex("80 DA 01 02 01 01"), answer); }).code,
                  0xFFFF);
    }
}

TEST(VuvizoduvChain, PiecesOfAPlainCommand) {
    const bytes data = pattern(300, 0x40);
    struct Case {
        const char* what;
        bytes command;
        std::vector<bytes> pieces;
    };
    const Case cases[] = {
        {"300 bytes", withData("80 DA 01 02", data),
         {join({hex("90 DA 01 02 E0"), bytes(data.begin(), data.begin() + 224)}),
          join({hex("80 DA 01 02 4C"), bytes(data.begin() + 224, data.end()), hex("00")})}},
        {"224 bytes", withData("80 DA 01 02", pattern(224, 1)),
         {join({hex("80 DA 01 02 E0"), pattern(224, 1), hex("00")})}},
        {"448 bytes and an Le", join({withData("00 DA 01 02", pattern(448, 2)), hex("00 00")}),
         {join({hex("10 DA 01 02 E0"), half(pattern(448, 2), 0)}),
          join({hex("00 DA 01 02 E0"), half(pattern(448, 2), 1), hex("00")})}},
        {"no data", hex("80 30 01 00 00"), {hex("80 30 01 00 00")}},
        {"no data, no Le", hex("80 30 01 00"), {hex("80 30 01 00")}},
    };
    // Pieces hold at most 224 (E0) bytes, so 300 bytes split into 224 and 0x4C = 76. Every piece
    // but the last sets bit 0x10 of the CLA, turning 80 into 90 and 00 into 10. Only the last
    // piece gets an Le of 00, which also replaces an extended 00 00. Commands without data go out
    // as they are.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayedCard card;
        for (std::size_t i = 0; i < c.pieces.size(); ++i)
            card.then(toHex(c.pieces[i]), i + 1 == c.pieces.size() ? "0A 0B 90 00" : "90 00");
        auto applet = vuvizoduvApplet(&card);
        bytes answer = hex("55");
        applet->pack()->chain(c.command, answer);
        EXPECT_EQ(toHex(answer), "0A 0B 90 00");
    }
}

// Answers made before the test watches freed memory, copied into the library's buffers
// without a buffer of the card's own.
class PreparedAnswers : public ISender {
public:
    // The answers are handed out in order; at() throws std::out_of_range if the host asks for more
    // than were prepared.
    explicit PreparedAnswers(std::vector<bytes> answers) : m_answers(std::move(answers)) {}
    void send(const bytes&, bytes& answer) override {
        const bytes& next = m_answers.at(m_next++);
        // assign writes straight into the buffer the library passed in, with no buffer of the
        // sender's own in between.
        answer.assign(next.begin(), next.end());
    }
    bytes atr() override { return {}; }

private:
    std::vector<bytes> m_answers;
    std::size_t m_next = 0;
};

TEST(VuvizoduvChain, AnswerPiecesLeaveNoCopyInFreedMemory) {
    // A deciphered block comes back through these answers: neither the first piece nor the
    // one GET RESPONSE fetched may stay behind in a freed buffer.
    const bytes first = hex("3A 9D 52 C4 17 E8 6B F0");
    const bytes second = hex("C1 5F 08 B7 93 2E D6 4A");
    // The test runs once per secret because each watch looks for a single pattern; both runs use
    // the same two answers.
    for (const bytes& secret : {first, second}) {
        // The 61 08 in the first answer makes the host fetch 8 more bytes, which come back with 90
        // 00.
        PreparedAnswers card({join({first, hex("61 08")}), join({second, hex("90 00")})});
        auto applet = vuvizoduvApplet(&card);
        const bytes command = hex("00 2A 80 0C 00");
        // The room a caller gives for the whole answer.
        bytes answer(1024, 0);
        bool seen = false;
        {
            FreedMemoryWatch watch(secret);
            applet->pack()->chain(command, answer);
            seen = watch.sawSecret();
        }
        // The 61 08 between the pieces is dropped, leaving 8 + 8 data bytes and 90 00.
        EXPECT_EQ(answer, join({first, second, hex("90 00")}));
        EXPECT_FALSE(seen) << toHex(secret);
    }
}

TEST(VuvizoduvChain, RefusalsAndGetResponse) {
    {
        PlayedCard card;
        // 61 02 asks for two more bytes with Le 02, and the answer joins 01 with 02 03.
        card.then("80 30 01 00 00", "01 61 02").then("00 C0 00 00 02", "02 03 90 00");
        auto applet = vuvizoduvApplet(&card);
        bytes answer;
        applet->pack()->chain(hex("80 30 01 00 00"), answer);
        EXPECT_EQ(toHex(answer), "01 02 03 90 00");
    }
    {
        // A refused first piece stops the chain; the data gathered so far stays.
        PlayedCard card;
        // The card's 6A 84 on the first of two pieces is expected as 0x6400, and the second piece
        // is never scripted.
        card.then(toHex(join({hex("90 DA 01 02 E0"), pattern(224, 5)})), "77 6A 84");
        auto applet = vuvizoduvApplet(&card);
        bytes answer;
        EXPECT_EQ(outcomeOf([&] { applet->pack()->chain(withData("80 DA 01 02", pattern(300, 5)), answer); }).code,
                  0x6400);
        EXPECT_EQ(toHex(answer), "77");
    }
    {
        PlayedCard card;
        auto applet = vuvizoduvApplet(&card);
        bytes answer = hex("55");
        // A three-byte command is shorter than a header, so it is refused with 0x6B00 before
        // anything is sent.
        EXPECT_EQ(outcomeOf([&] { applet->pack()->chain(hex("80 30 01"), answer); }).code, 0x6B00);
        EXPECT_EQ(toHex(answer), "55");
    }
}

class VuvizoduvRoundTrip : public ::testing::Test {
protected:
    // The echo card is created before the applet and its token application is selected once, so
    // all calls in a test share one simulated card and its counters.
    void SetUp() override {
        m_card = smtest::echoVuvizoduvCard();
        m_applet = vuvizoduvApplet(m_card.get());
        m_applet->selectTokenApp();
    }

    // Gives access to the simulated card's secure channel, whose recorded state the tests check
    // after each call.
    simcards::VuvizoduvSecureChannel& channel() {
        return m_card->applet<simcards::VuvizoduvApplet>()->secureMessaging();
    }

    std::unique_ptr<simcards::SimulatedCard> m_card;
    std::unique_ptr<IApplet> m_applet;
};

TEST_F(VuvizoduvRoundTrip, EchoAcrossPieceBoundaries) {
    // The sizes straddle one, two and three pieces, and 128 × 224 = 28 672 is the most that fits
    // in 128 pieces.
    const std::size_t sizes[] = {1, 8, 223, 224, 225, 447, 448, 449, 1000, 128 * 224};
    for (std::size_t n : sizes) {
        SCOPED_TRACE(n);
        const bytes data = pattern(n, static_cast<u8>(n));
        // The 1026 bytes of EE must be replaced by the echoed data and 90 00 whatever the size.
        bytes answer(1026, 0xEE);
        m_applet->pack()->sm(withData("80 E0 00 00", data), answer);
        EXPECT_EQ(answer, join({data, hex("90 00")}));
        // The card sees the original CLA 80 after unwrapping, not 8C or 9C.
        EXPECT_EQ(channel().lastPlainCommand().cla, 0x80);
        EXPECT_EQ(channel().lastPlainCommand().data, data);
        EXPECT_FALSE(channel().sessionOpen());
    }
    // Protected commands are counted per call, not per piece, and every call closes its session.
    EXPECT_EQ(channel().protectedCommands(), std::size(sizes));
    EXPECT_EQ(channel().closedSessions(), std::size(sizes));
}

TEST_F(VuvizoduvRoundTrip, AnswersWithAndWithoutData) {
    for (std::size_t n : {0u, 1u, 256u, 257u, 5000u}) {
        SCOPED_TRACE(n);
        bytes command = hex("00 E1 00 00");
        // P1 and P2 give the answer length: 5000 becomes 13 88, and 256 and 257 reach and pass the
        // 256 data bytes of one short answer.
        command[2] = static_cast<u8>(n >> 8);
        command[3] = static_cast<u8>(n & 0xFF);
        bytes answer;
        // Without data the command goes out plain; with data it goes out protected.
        m_applet->pack()->sm(command, answer);
        EXPECT_EQ(answer, join({pattern(n, 0xE1), hex("90 00")}));
        // 01 00 appends an Lc of 1 and one data byte, 00.
        m_applet->pack()->sm(join({command, hex("01 00")}), answer);
        EXPECT_EQ(answer, join({pattern(n, 0xE1), hex("90 00")}));
    }
}

TEST_F(VuvizoduvRoundTrip, SmallAnswerChunksAndEveryGroupThatFits) {
    channel().setAnswerChunk(16);
    const std::pair<const char*, bytes> groups[] = {
        {"1024", simcards::dhPrime1024()},
        {"1536", simcards::dhPrime1536()},
        {"2016", simcards::dhPrime2016()},
    };
    for (const auto& group : groups) {
        SCOPED_TRACE(group.first);
        // g is 2 for each prime. 1024, 1536 and 2016 bits are 128, 192 and 252 bytes, all within
        // the 252-byte bound, while the 256-byte 2048-bit prime below is refused with 0x6281 as in
        // the hostile table.
        channel().setGroup(group.second, hex("02"));
        const bytes data = pattern(300, 0x33);
        bytes answer;
        m_applet->pack()->sm(withData("80 E0 00 00", data), answer);
        EXPECT_EQ(answer, join({data, hex("90 00")}));
    }
    channel().setGroup(simcards::dhPrime2048(), hex("02"));
    bytes answer;
    EXPECT_EQ(outcomeOf([&] { m_applet->pack()->sm(hex("80 E0 00 00 01 01"), answer); }).code,
              0x6281);
}

TEST_F(VuvizoduvRoundTrip, CardRefusalsAndChaining) {
    bytes answer;
    // The test expects the status word given in P1 and P2, here 6A 82, back as the code with an
    // empty answer.
    EXPECT_EQ(outcomeOf([&] { m_applet->pack()->sm(hex("80 E2 6A 82 01 01"), answer); }).code,
              0x6A82);
    EXPECT_EQ(toHex(answer), "");
    // The session of the refused command stays open until the next key agreement.
    m_applet->pack()->sm(hex("80 E0 00 00 02 01 02"), answer);
    EXPECT_EQ(toHex(answer), "01 02 90 00");

    // 700 bytes need four pieces under chain: 224, 224, 224 and 28.
    const bytes data = pattern(700, 0x44);
    m_applet->pack()->chain(withData("80 E0 00 00", data), answer);
    EXPECT_EQ(answer, join({data, hex("90 00")}));
    EXPECT_EQ(channel().lastPlainCommand().data, data);
    // P1 P2 01 10 asks for 0x110 = 272 bytes of E1, more than one short answer carries.
    m_applet->pack()->chain(hex("80 E1 01 10"), answer);
    EXPECT_EQ(answer, join({pattern(0x110, 0xE1), hex("90 00")}));
}

}  // namespace
