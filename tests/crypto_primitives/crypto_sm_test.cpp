// Secure-messaging encryption, decryption and MACs, and random bytes for the facets.
#include "crypto_sm.h"

#include <gtest/gtest.h>

#include "crypto_test_support.h"
#include "support/replaced_random.h"

namespace {

using namespace crypto_test;
using namespace libapdu;

// Method-2 padding always adds the 80 byte, so whole blocks grow by one block: 7 bytes become 8,
// and 8 become 16.
bytes isoPadded(bytes data) {
    data.push_back(0x80);
    while (data.size() % 8) data.push_back(0);
    return data;
}

TEST(SmEnc, IsTdeaCbcWithMethodTwoPadding) {
    Random random;
    for (std::size_t keyLength : {16u, 24u}) {
        const EVP_CIPHER* reference = keyLength == 24 ? EVP_des_ede3_cbc() : EVP_des_ede_cbc();
        const bytes key = random.next(keyLength);
        const bytes iv = random.next(8);
        for (std::size_t length : {0u, 1u, 7u, 8u, 9u, 16u, 100u}) {
            const bytes data = random.next(length);
            bytes out;
            crypto_sm_enc(key, data, out, iv);
            // Because padding always adds at least one byte, 0 bytes give 8, 8 give 16 and 9 give
            // 16.
            EXPECT_EQ(out.size(), 8 * (length / 8 + 1));
            EXPECT_EQ(out, evp(reference, key, iv, isoPadded(data), true, false));
            bytes rozira;
            crypto_sm_enc_rozira(key, data, rozira, iv);
            EXPECT_EQ(rozira, out);
            bytes zeroVector;
            // An empty vector stands for eight zero bytes.
            crypto_sm_enc(key, data, zeroVector, {});
            EXPECT_EQ(zeroVector, evp(reference, key, bytes(8, 0), isoPadded(data), true, false));

            bytes plain;
            EXPECT_TRUE(crypto_sm_dec(key, out, plain, iv));
            EXPECT_EQ(plain, data);
        }
    }
}

// Key lengths of 8 or 32 and vectors of 4 or 16 bytes are refused by both directions, and the
// output keeps its earlier content.
TEST(SmEnc, WrongKeyOrVectorLeavesTheOutput) {
    const bytes data(8, 1);
    const bytes before = hex("DEAD");
    for (const auto& [key, iv] : {std::pair<bytes, bytes>{bytes(8, 1), {}},
                                  {bytes(32, 1), {}},
                                  {bytes(24, 1), bytes(4, 0)},
                                  {bytes(16, 1), bytes(16, 0)}}) {
        bytes out = before;
        crypto_sm_enc(key, data, out, iv);
        EXPECT_EQ(out, before);
        bytes plain = before;
        EXPECT_FALSE(crypto_sm_dec(key, bytes(8, 0), plain, iv));
        EXPECT_EQ(plain, before);
    }
}

// Decryption fails on an empty or non-block-sized input, on padding with no 80 marker, on a last
// non-zero byte other than 80, and on a block of zeros. Each failure leaves the output empty.
TEST(SmDec, FailuresAreReportedAndWriteNothing) {
    Random random;
    const bytes key = random.next(24);
    const bytes iv = random.next(8);
    const struct {
        const char* name;
        bytes cipher;
    } cases[] = {
        {"empty", {}},
        {"twelve bytes", random.next(12)},
        {"zeros only after the last data byte",
         evp(EVP_des_ede3_cbc(), key, iv, hex("0102030405000000"), true, false)},
        {"last non-zero byte not 80",
         evp(EVP_des_ede3_cbc(), key, iv, hex("0102030405060781"), true, false)},
        {"a block of zeros", evp(EVP_des_ede3_cbc(), key, iv, bytes(8, 0), true, false)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bytes plain;
        EXPECT_FALSE(crypto_sm_dec(key, c.cipher, plain, iv));
        EXPECT_TRUE(plain.empty());
    }
}

// A block holding only padding succeeds and replaces the earlier content with nothing.
TEST(SmDec, PaddingBlockAloneGivesEmptyPlainText) {
    Random random;
    const bytes key = random.next(16);
    const bytes cipher =
        evp(EVP_des_ede_cbc(), key, bytes(8, 0), hex("8000000000000000"), true, false);
    bytes plain = hex("0102");
    EXPECT_TRUE(crypto_sm_dec(key, cipher, plain, {}));
    EXPECT_TRUE(plain.empty());
}

bytes lastBlock(const bytes& cipher) { return bytes(cipher.end() - 8, cipher.end()); }

// crypto_sm_mac is the last block of a full triple-DES CBC run over method-2 padding.
// crypto_sm_mac_rozira is the retail MAC over method-2 padding. crypto_sm_mac_velt is the retail
// MAC over zero padding, which adds nothing to whole blocks.
TEST(SmMac, TheThreeMacs) {
    Random random;
    for (std::size_t keyLength : {16u, 24u}) {
        const EVP_CIPHER* reference = keyLength == 24 ? EVP_des_ede3_cbc() : EVP_des_ede_cbc();
        const bytes key = random.next(keyLength);
        for (std::size_t length : {0u, 3u, 8u, 15u, 16u, 33u}) {
            SCOPED_TRACE(testing::Message() << keyLength << " " << length);
            const bytes data = random.next(length);
            bytes mac;
            crypto_sm_mac(key, data, mac);
            EXPECT_EQ(mac,
                      lastBlock(evp(reference, key, bytes(8, 0), isoPadded(data), true, false)));
            crypto_sm_mac_rozira(key, data, mac);
            EXPECT_EQ(mac, retailMac(key, isoPadded(data)));
            bytes zeroPadded = data;
            while (zeroPadded.size() % 8) zeroPadded.push_back(0);
            crypto_sm_mac_velt(key, data, mac);
            // Empty data has no block: the zero vector alone goes through D_K2 and E_K3.
            EXPECT_EQ(mac, retailMac(key, zeroPadded)) << "velt";
        }
    }
}

// Eight bytes show where the paddings part: method 2 makes a second block, while zero padding
// leaves a single block.
TEST(SmMac, EightBytesTakeTwoBlocksWithMethodTwoAndOneWithZeroPadding) {
    Random random;
    const bytes key = random.next(16);
    const bytes data = random.next(8);
    bytes mac;
    crypto_sm_mac(key, data, mac);
    EXPECT_EQ(mac,
              lastBlock(evp(EVP_des_ede_cbc(), key, bytes(8, 0), isoPadded(data), true, false)));
    crypto_sm_mac_velt(key, data, mac);
    EXPECT_EQ(mac, retailMac(key, data));
}

// An 8- or 20-byte key is refused: the MAC is resized to eight bytes, but no value is computed
// into them. An empty buffer becomes eight zeros, and a 12-byte buffer of 77 keeps its first eight
// bytes.
TEST(SmMac, WrongKeyLeavesEightUncomputedBytes) {
    for (auto function : {crypto_sm_mac, crypto_sm_mac_rozira, crypto_sm_mac_velt}) {
        bytes mac;
        function(bytes(8, 1), bytes(8, 2), mac);
        EXPECT_EQ(mac, bytes(8, 0));
        bytes longer(12, 0x77);
        function(bytes(20, 1), bytes(8, 2), longer);
        EXPECT_EQ(longer, bytes(8, 0x77));
    }
}

TEST(CryptoRandom, FillsOrWritesNothing) {
    bytes buffer(32, 0);
    crypto_random(buffer.data(), buffer.size());
    // Thirty-two random bytes all coming out zero is not a realistic outcome, so equality would
    // mean nothing was written.
    EXPECT_NE(buffer, bytes(32, 0));
    bytes untouched(4, 0xEE);
    crypto_random(untouched.data(), 0);
    // A zero length or a null buffer writes nothing.
    crypto_random(nullptr, 4);
    EXPECT_EQ(untouched, bytes(4, 0xEE));
}

// While the value returned by failing() is held, crypto_random throws CSCardException with code
// 6F00 instead of returning.
TEST(CryptoRandom, FailingSourceRaises6F00) {
    const auto failing = testing_support::ReplacedRandomSource::failing();
    bytes buffer(16, 0);
    try {
        crypto_random(buffer.data(), buffer.size());
        FAIL() << "no exception";
    } catch (const CSCardException& e) {
        EXPECT_EQ(e.code(), 0x6F00);
    }
}

}  // namespace
