/*
 * Plays the card side of a Diffie-Hellman key agreement with a fixed exponent and a fixed R, then
 * rebuilds the protected commands the host must send under the agreed keys. agreeOn adds two steps
 * to a PlayedCard. The first hands out g, p and y; the second reads the host's public value,
 * derives encKey and macKey, and answers with R. piece and expectPiece read those keys, so they
 * give the right bytes only after the second step has run. OpenSSL big numbers do the modular
 * arithmetic.
 */
#include "sm_dh_script.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <memory>

#include "cards/sm_card_crypto.h"
#include "cards/sm_dh_groups.h"
#include "sm_echo_cards.h"
#include "support/hex.h"

namespace smtest {

using libapdu::bytes;
using libapdu::u8;
using testing_support::toHex;

namespace {

// Deleter so that a Bn releases its BIGNUM through BN_free when it goes out of scope.
struct BnFree {
    void operator()(BIGNUM* n) const { BN_free(n); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

// Reads the bytes as an unsigned big-endian number; an empty vector gives zero.
Bn number(const bytes& b) { return Bn(BN_bin2bn(b.data(), static_cast<int>(b.size()), nullptr)); }

}  // namespace

bytes modPow(const bytes& base, const bytes& exponent, const bytes& modulus) {
    BN_CTX* ctx = BN_CTX_new();
    Bn out(BN_new());
    const Bn m = number(modulus);
    EXPECT_EQ(BN_mod_exp(out.get(), number(base).get(), number(exponent).get(), m.get(), ctx), 1);
    BN_CTX_free(ctx);
    // BN_num_bytes gives the minimal length, so leading zero bytes are dropped and a zero result
    // comes back empty; inWords restores word alignment where a caller needs it.
    bytes result(static_cast<std::size_t>(BN_num_bytes(out.get())));
    BN_bn2bin(out.get(), result.data());
    return result;
}

// Only prepends zero bytes and never trims: a 127-byte number becomes 128 bytes, and a 128-byte
// one is left as it is.
bytes inWords(bytes number) {
    while (number.size() % 4 != 0) number.insert(number.begin(), 0x00);
    return number;
}

// The length uses the definite form: one byte below 0x80, the 81 prefix up to 0xFF, and 82 with
// two bytes above that; a 128-byte prime gets 81 80.
bytes berTlv(u8 tag, const bytes& value) {
    bytes out{tag};
    if (value.size() >= 0x100) {
        out.push_back(0x82);
        out.push_back(static_cast<u8>(value.size() >> 8));
    } else if (value.size() >= 0x80) {
        out.push_back(0x81);
    }
    out.push_back(static_cast<u8>(value.size() & 0xFF));
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

bytes groupObjects(const bytes& g, const bytes& p, const bytes& y) {
    bytes out = berTlv(0x80, g);
    const bytes objectP = berTlv(0x81, p);
    const bytes objectY = berTlv(0x82, y);
    out.insert(out.end(), objectP.begin(), objectP.end());
    out.insert(out.end(), objectY.begin(), objectY.end());
    return out;
}

// g is 2, and b and R come from pattern, so every run derives the same y, keys and pieces.
DhScript::DhScript()
    : p(simcards::dhPrime1024()), g{0x02}, b(pattern(32, 0xB0)), r(pattern(32, 0x01)) {}

bytes DhScript::y() const { return modPow(g, b, p); }

bytes DhScript::firstAnswer() const {
    bytes out = groupObjects(g, p, y());
    out.push_back(0x90);
    out.push_back(0x00);
    return out;
}

// The second step's lambda keeps this, so the DhScript must outlive the card's use of its steps.
void DhScript::agreeOn(PlayedCard& card) {
    card.then("80 48 00 80 00", toHex(firstAnswer()));
    card.then([this](const bytes& command) {
        // 80 86 00 00, Lc, gx in whole words, Le 00.
        EXPECT_GE(command.size(), 7u);
        if (command.size() < 7) return testing_support::hex("6A 80");
        EXPECT_EQ(toHex(bytes(command.begin(), command.begin() + 4)), "80 86 00 00");
        // Lc must count everything between the header and the final Le. The 4-byte header, Lc and
        // Le make 6, so a 128-byte gx gives a 134-byte command with Lc 0x80.
        EXPECT_EQ(command[4], command.size() - 6);
        EXPECT_EQ(command.back(), 0x00);
        const bytes gx(command.begin() + 5, command.end() - 1);
        EXPECT_EQ(gx.size() % 4, 0u);
        // The secret is padded to whole words before key bytes are taken, so the offsets below
        // count from the word-aligned start.
        const bytes shared = inWords(modPow(gx, b, p));
        EXPECT_GE(shared.size(), 40u);
        // The keys are reset to zeros first; if the secret is shorter than 40 bytes the loop does
        // nothing and zero keys remain for the pieces.
        encKey.assign(16, 0);
        macKey.assign(16, 0);
        // encKey is R[0..15] XOR secret bytes 0..15, and macKey is R[16..31] XOR secret bytes
        // 24..39; secret bytes 16..23 are not used.
        for (std::size_t i = 0; i < 16 && shared.size() >= 40; ++i) {
            encKey[i] = static_cast<u8>(r[i] ^ shared[i]);
            macKey[i] = static_cast<u8>(r[16 + i] ^ shared[24 + i]);
        }
        // The card answers with R in the clear followed by 90 00, so the host can derive the same
        // keys.
        bytes answer = r;
        answer.push_back(0x90);
        answer.push_back(0x00);
        return answer;
    });
}

// Object 87 always uses the 81 length form, with the 01 indicator before the cryptogram. Five data
// bytes pad to 8, so object 87 is 87 81 09 01 plus 8 bytes.
bytes DhScript::piece(const bytes& header, const bytes& data, u8 counter) const {
    const bytes cryptogram = simcards::tdesCbcEncrypt(encKey, {}, simcards::padMethod2(data));
    bytes object87{0x87, 0x81, static_cast<u8>(cryptogram.size() + 1), 0x01};
    object87.insert(object87.end(), cryptogram.begin(), cryptogram.end());
    // The MAC input starts with seven zeros and the counter, then the header brought to 8 bytes by
    // 80 00 00 00, then object 87, all padded again by method 2.
    bytes macInput(7, 0x00);
    macInput.push_back(counter);
    macInput.insert(macInput.end(), header.begin(), header.end());
    macInput.insert(macInput.end(), {0x80, 0x00, 0x00, 0x00});
    macInput.insert(macInput.end(), object87.begin(), object87.end());
    const bytes mac = simcards::retailMac(macKey, simcards::padMethod2(macInput));
    bytes out = header;
    // Lc is object 87 plus the 10 bytes of 8E 08 and the MAC; for the 12-byte object above that
    // gives 0x16. No Le follows the MAC.
    out.push_back(static_cast<u8>(object87.size() + 10));
    out.insert(out.end(), object87.begin(), object87.end());
    out.insert(out.end(), {0x8E, 0x08});
    out.insert(out.end(), mac.begin(), mac.end());
    return out;
}

PlayedCard::Step DhScript::expectPiece(bytes header, bytes data, u8 counter, bytes answer) const {
    return [this, header, data, counter, answer](const bytes& command) {
        // The piece is built when the command arrives, after the agreement steps have set the
        // keys; comparing hex strings makes a mismatch print readably.
        EXPECT_EQ(toHex(command), toHex(piece(header, data, counter)));
        return answer;
    };
}

}  // namespace smtest
