// PIN-to-key derivations, single-block encipherments, the three-key MAC and the challenge
// response.
#include <gtest/gtest.h>
#include <openssl/des.h>
#include <openssl/md5.h>
#include <openssl/pkcs12.h>
#include <openssl/sha.h>

#include "crypto_sm.h"
#include "crypto_test_support.h"

namespace {

using namespace crypto_test;
using namespace libapdu;

// Every output buffer is prefilled with this byte, so a function that refuses its input can be
// seen to leave all bytes untouched.
const u8 SENTINEL = 0xEE;

// Null and zero are passed for the second input pair, so only the PIN is hashed.
bytes md5_24(const bytes& pin, std::size_t outputLength = 24) {
    bytes out(outputLength, SENTINEL);
    crypto_halvik_md5_24(pin.data(), pin.size(), nullptr, 0, out.data(), out.size());
    return out;
}

// An independent packing: the 168 low bits of MD5(00 || PIN) || MD5(01 || PIN), taken bit by
// bit, least significant bit of each byte first, seven to a key byte.
bytes md5_24Reference(const bytes& pin) {
    // Both digests lie back to back in h: the prefix-0 digest at offset 0, the prefix-1 digest at
    // offset 16.
    bytes h(32);
    for (u8 prefix : {0, 1}) {
        bytes message{prefix};
        message.insert(message.end(), pin.begin(), pin.end());
        MD5(message.data(), message.size(), h.data() + 16 * prefix);
    }
    bytes key(24, 0);
    // Digest bit n goes to bit n % 7 of key byte n / 7, so bit 7 of every key byte stays clear.
    // For example, n = 7 (top bit of h[0]) becomes bit 0 of key[1]. The 168 bits use only
    // h[0..20], and the last 11 digest bytes are dropped.
    for (unsigned n = 0; n < 168; ++n)
        if (h[n / 8] & (1u << (n % 8))) key[n / 7] |= static_cast<u8>(1u << (n % 7));
    return key;
}

TEST(HalvikMd5_24, MatchesAnIndependentPackingOfTheTwoDigests) {
    Random random;
    // These lengths cover the empty PIN and 63, which makes a message of exactly one 64-byte MD5
    // block once the prefix byte is added.
    for (std::size_t length : {0u, 1u, 4u, 8u, 16u, 63u, 64u, 100u}) {
        const bytes pin = random.next(length);
        EXPECT_EQ(md5_24(pin), md5_24Reference(pin)) << length;
    }
}

// Checks the packing by hand on the first digest: key[0] is the low seven bits of h1[0]. key[1]
// takes bit 7 of h1[0] as its bit 0 and the low six bits of h1[1] as bits 1 to 6.
TEST(HalvikMd5_24, ByteLayoutOfTheExample) {
    const bytes pin = text("12345678");
    bytes message{0};
    message.insert(message.end(), pin.begin(), pin.end());
    u8 h1[16];
    MD5(message.data(), message.size(), h1);
    const bytes key = md5_24(pin);
    for (u8 b : key) EXPECT_EQ(b & 0x80, 0);
    EXPECT_EQ(key[0], h1[0] & 0x7F);
    EXPECT_EQ(key[1], (h1[0] >> 7) | ((h1[1] & 0x3F) << 1));
}

// Only a 24-byte output is accepted; 16 or 32 bytes leave the sentinel in place.
TEST(HalvikMd5_24, WrongOutputLengthWritesNothing) {
    EXPECT_EQ(md5_24(text("1234"), 16), bytes(16, SENTINEL));
    EXPECT_EQ(md5_24(text("1234"), 32), bytes(32, SENTINEL));
}

// Takes either SHA-1 derivation through their shared signature, so that the same checks run on
// both.
bytes pkcs12Key(void (*derive)(std::int32_t, const u8*, unsigned long long, const u8*,
                               unsigned long long, u8*, unsigned long long),
                std::int32_t id, const bytes& pin, const bytes& salt,
                std::size_t outputLength = 24) {
    bytes out(outputLength, SENTINEL);
    derive(id, pin.data(), pin.size(), salt.data(), salt.size(), out.data(), out.size());
    return out;
}

// The reference formats the PIN as OpenSSL expects: each ASCII byte becomes 00 b, followed by a
// terminating 00 00. So "0000" becomes 10 bytes, derived with ID 1, 999 iterations, a 20-byte salt
// and 24 bytes of output.
TEST(HalvikSha1, Pkcs12With999IterationsOfShaOne) {
    const bytes pin = text("0000");
    const bytes salt = hex("00112233445566778899AABBCCDDEEFF01234567");
    bytes formatted;
    for (u8 b : pin) formatted.insert(formatted.end(), {0, b});
    formatted.insert(formatted.end(), {0, 0});
    bytes expected(24);
    // PKCS12_key_gen_uni takes a non-const salt pointer, so a copy is passed.
    bytes saltCopy = salt;
    ASSERT_EQ(PKCS12_key_gen_uni(formatted.data(), static_cast<int>(formatted.size()),
                                 saltCopy.data(), 20, 1, 999, 24, expected.data(), EVP_sha1()),
              1);
    EXPECT_EQ(pkcs12Key(crypto_halvik_java_sha1, 1, pin, salt), expected);
    EXPECT_EQ(pkcs12Key(crypto_halvik_velt_sha1, 1, pin, salt), expected);
    // Only the low byte of the ID counts.
    EXPECT_EQ(pkcs12Key(crypto_halvik_java_sha1, 0x101, pin, salt), expected);
    EXPECT_NE(pkcs12Key(crypto_halvik_java_sha1, 2, pin, salt), expected);
    // An empty PIN is the formatted password 00 00.
    EXPECT_NE(pkcs12Key(crypto_halvik_java_sha1, 1, {}, salt), bytes(24, SENTINEL));
}

// The salt must be 20 bytes and the output 24. A 16- or 21-byte salt, or a 20-byte output, writes
// nothing.
TEST(HalvikSha1, WrongSaltOrOutputLengthWritesNothing) {
    const bytes pin = text("0000");
    EXPECT_EQ(pkcs12Key(crypto_halvik_java_sha1, 1, pin, bytes(16, 1)), bytes(24, SENTINEL));
    EXPECT_EQ(pkcs12Key(crypto_halvik_java_sha1, 1, pin, bytes(20, 1), 20), bytes(20, SENTINEL));
    EXPECT_EQ(pkcs12Key(crypto_halvik_velt_sha1, 1, pin, bytes(21, 1)), bytes(24, SENTINEL));
}

bytes des3Block(void (*f)(const u8*, unsigned long long, const u8*, unsigned long long, u8*,
                          unsigned long long),
                const bytes& data, const bytes& key, std::size_t outputLength = 8) {
    bytes out(outputLength, SENTINEL);
    f(data.data(), data.size(), key.data(), key.size(), out.data(), out.size());
    return out;
}

// Exactly eight bytes give a single three-key ECB encryption. Nine bytes are zero-padded to 16 and
// the MAC is the last block of a CBC run with a zero vector. Empty data gives eight zero bytes. A
// 16-byte key or a 16-byte output is refused.
TEST(HalvikDes3, MacIsAlgorithmOneWithZeroPaddingOnlyWhenNeeded) {
    Random random;
    const bytes key = random.next(24);
    const bytes eight = random.next(8);
    EXPECT_EQ(des3Block(crypto_halvik_des3_mac, eight, key),
              evp(EVP_des_ede3_ecb(), key, {}, eight, true, false));
    bytes nine = random.next(9);
    bytes paddedNine = nine;
    paddedNine.resize(16, 0);
    const bytes cipher = evp(EVP_des_ede3_cbc(), key, bytes(8, 0), paddedNine, true, false);
    EXPECT_EQ(des3Block(crypto_halvik_des3_mac, nine, key),
              bytes(cipher.begin() + 8, cipher.end()));
    EXPECT_EQ(des3Block(crypto_halvik_des3_mac, {}, key), bytes(8, 0));
    EXPECT_EQ(des3Block(crypto_halvik_des3_mac, eight, random.next(16)), bytes(8, SENTINEL));
    EXPECT_EQ(des3Block(crypto_halvik_des3_mac, eight, key, 16), bytes(16, SENTINEL));
}

// Only the first eight data bytes count, so 16 and 8 bytes give the same block. Fewer than eight
// bytes, or a 24-byte key, are refused.
TEST(HalvikDes3, CbcEncIsTwoKeyTdeaOfTheFirstBlock) {
    Random random;
    const bytes key = random.next(16);
    const bytes data = random.next(16);
    const bytes expected =
        evp(EVP_des_ede_ecb(), key, {}, bytes(data.begin(), data.begin() + 8), true, false);
    EXPECT_EQ(des3Block(crypto_halvik_des3cbc_enc, data, key), expected);
    EXPECT_EQ(des3Block(crypto_halvik_des3cbc_enc, bytes(data.begin(), data.begin() + 8), key),
              expected);
    EXPECT_EQ(des3Block(crypto_halvik_des3cbc_enc, bytes(7, 1), key), bytes(8, SENTINEL));
    EXPECT_EQ(des3Block(crypto_halvik_des3cbc_enc, data, random.next(24)), bytes(8, SENTINEL));
}

// With 11 bytes of data, only the first eight are enciphered. A two-key length or a 7-byte input
// is refused.
TEST(HalvikDes3, EncIsThreeKeyTdeaOfTheFirstBlock) {
    Random random;
    const bytes key = random.next(24);
    const bytes data = random.next(11);
    EXPECT_EQ(des3Block(crypto_halvik_des3_enc, data, key),
              evp(EVP_des_ede3_ecb(), key, {}, bytes(data.begin(), data.begin() + 8), true, false));
    EXPECT_EQ(des3Block(crypto_halvik_des3_enc, data, random.next(16)), bytes(8, SENTINEL));
    EXPECT_EQ(des3Block(crypto_halvik_des3_enc, bytes(7, 1), key), bytes(8, SENTINEL));
}

bytes md5(const bytes& data) {
    bytes out(16);
    MD5(data.data(), data.size(), out.data());
    return out;
}

// A count of 0 writes nothing, and a count n applies MD5 n times, so 3 gives MD5(MD5(MD5(data))).
// An output other than 16 bytes is refused. The 32-byte form is MD5(data) followed by MD5 of that
// digest, and it refuses a 16-byte output.
TEST(HalvikMd5, IteratedAndDoubled) {
    const bytes data = text("message");
    bytes out(16, SENTINEL);
    crypto_halvik_md5_iterated(data.data(), data.size(), out.data(), 16, 0);
    EXPECT_EQ(out, bytes(16, SENTINEL));
    crypto_halvik_md5_iterated(data.data(), data.size(), out.data(), 16, 1);
    EXPECT_EQ(out, md5(data));
    crypto_halvik_md5_iterated(data.data(), data.size(), out.data(), 16, 3);
    EXPECT_EQ(out, md5(md5(md5(data))));
    bytes wrong(20, SENTINEL);
    crypto_halvik_md5_iterated(data.data(), data.size(), wrong.data(), 20, 2);
    EXPECT_EQ(wrong, bytes(20, SENTINEL));

    bytes doubled(32, SENTINEL);
    crypto_halvik_md5_32(data.data(), data.size(), nullptr, 0, doubled.data(), 32);
    bytes expected = md5(data);
    const bytes second = md5(expected);
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(doubled, expected);
    bytes short16(16, SENTINEL);
    crypto_halvik_md5_32(data.data(), data.size(), nullptr, 0, short16.data(), 16);
    EXPECT_EQ(short16, bytes(16, SENTINEL));
}

bytes rozira(const bytes& pin, const bytes& challenge, std::size_t outputLength = 16) {
    bytes out(outputLength, SENTINEL);
    crypto_rozira_response(pin.data(), pin.size(), challenge.data(), challenge.size(), out.data(),
                           out.size());
    return out;
}

// The key is the first 16 bytes of SHA-1(PIN). The 16-byte challenge is two-key CBC-encrypted
// under a zero vector. An empty PIN, an 8-byte challenge or an 8-byte output each leave the
// sentinel.
TEST(RoziraResponse, TwoKeyTdeaCbcKeyedBySha1OfThePin) {
    Random random;
    const bytes pin = text("123456");
    const bytes challenge = random.next(16);
    bytes digest(20);
    SHA1(pin.data(), pin.size(), digest.data());
    const bytes key(digest.begin(), digest.begin() + 16);
    EXPECT_EQ(rozira(pin, challenge),
              evp(EVP_des_ede_cbc(), key, bytes(8, 0), challenge, true, false));
    EXPECT_EQ(rozira({}, challenge), bytes(16, SENTINEL));
    EXPECT_EQ(rozira(pin, random.next(8)), bytes(16, SENTINEL));
    EXPECT_EQ(rozira(pin, challenge, 8), bytes(8, SENTINEL));
}

}  // namespace
