// Triple DES in one pass and CBC chained inside the cipher, against OpenSSL's EVP ciphers
// and against the single-pass DES functions called one after the other.
#include "des_passes.h"

#include <gtest/gtest.h>

#include "crypto_test_support.h"

namespace {

using namespace crypto_test;

struct Schedules {
    libapdu::tagDesContext k[3];

    // Keying option 1 for a 24-byte key, option 2 (K3 = K1) for a 16-byte one.
    explicit Schedules(const bytes& key) {
        libapdu::des_initialize(key.data(), &k[0]);
        libapdu::des_initialize(key.data() + 8, &k[1]);
        libapdu::des_initialize(key.data() + (key.size() == 24 ? 16 : 0), &k[2]);
    }
};

const EVP_CIPHER* ecbReference(const bytes& key) {
    return key.size() == 24 ? EVP_des_ede3_ecb() : EVP_des_ede_ecb();
}

// CBC encryption by OpenSSL: EVP for triple DES, its low-level single DES under K1 (single
// DES lives in OpenSSL's legacy provider, out of EVP's reach).
bytes cbcReference(const bytes& key, bool triple, const bytes& iv, const bytes& plain) {
    if (triple)
        return evp(key.size() == 24 ? EVP_des_ede3_cbc() : EVP_des_ede_cbc(), key, iv, plain, true,
                   false);
    bytes out;
    bytes chain = iv;
    for (std::size_t at = 0; at < plain.size(); at += 8) {
        for (std::size_t j = 0; j < 8; ++j) chain[j] ^= plain[at + j];
        chain = desBlock(key.data(), chain, true);
        out.insert(out.end(), chain.begin(), chain.end());
    }
    return out;
}

TEST(DesPasses, OnePassTripleDesIsEdeOfSinglePasses) {
    Random random;
    for (int i = 0; i < 200; ++i) {
        const bytes key = random.next(i % 2 ? 16 : 24);
        const Schedules s(key);
        const bytes plain = random.next(8);
        bytes block = plain;
        libapdu::tdea_encrypt(s.k, block.data());
        EXPECT_EQ(block, evp(ecbReference(key), key, {}, plain, true, false));
        bytes stepwise = plain;
        libapdu::des_encrypt(&s.k[0], stepwise.data());
        libapdu::des_decrypt(&s.k[1], stepwise.data());
        libapdu::des_encrypt(&s.k[2], stepwise.data());
        EXPECT_EQ(block, stepwise);
        libapdu::tdea_decrypt(s.k, block.data());
        EXPECT_EQ(block, plain);

        bytes retail = plain;
        libapdu::des_decrypt_encrypt(&s.k[1], &s.k[2], retail.data());
        bytes retailSteps = plain;
        libapdu::des_decrypt(&s.k[1], retailSteps.data());
        libapdu::des_encrypt(&s.k[2], retailSteps.data());
        EXPECT_EQ(retail, retailSteps);
    }
}

// Every run length from no block to forty blocks, and 16 KiB, for triple DES with both key
// sizes and for single DES under K1.
TEST(DesPasses, CbcRunsAgreeWithOpenSsl) {
    Random random;
    std::vector<std::size_t> runs;
    for (std::size_t blocks = 0; blocks <= 40; ++blocks) runs.push_back(blocks);
    runs.push_back(2048);
    for (std::size_t blocks : runs)
        for (int variant = 0; variant < 3; ++variant) {
            const bool triple = variant < 2;
            const bytes key = random.next(variant == 1 ? 16 : 24);
            const Schedules s(key);
            const bytes iv = random.next(8);
            const bytes plain = random.next(8 * blocks);
            SCOPED_TRACE(testing::Message() << blocks << " blocks, variant " << variant);
            const bytes expected = cbcReference(key, triple, iv, plain);

            bytes chain = iv;
            bytes cipher(plain.size());
            libapdu::des_cbc_encrypt_blocks(s.k, triple, chain.data(), plain.data(), cipher.data(),
                                            blocks);
            EXPECT_EQ(cipher, expected);
            EXPECT_EQ(chain, blocks ? bytes(expected.end() - 8, expected.end()) : iv);

            // Without an output only the chaining value moves on, as a MAC needs.
            bytes macChain = iv;
            libapdu::des_cbc_encrypt_blocks(s.k, triple, macChain.data(), plain.data(), nullptr,
                                            blocks);
            EXPECT_EQ(macChain, chain);

            bytes decryptChain = iv;
            bytes inPlace = cipher;
            libapdu::des_cbc_decrypt_blocks(s.k, triple, decryptChain.data(), inPlace.data(),
                                            inPlace.data(), blocks);
            EXPECT_EQ(inPlace, plain);
            EXPECT_EQ(decryptChain, chain);
        }
}

TEST(DesPasses, RunsChainAcrossCallsAndWorkInPlace) {
    Random random;
    const bytes key = random.next(24);
    const Schedules s(key);
    const bytes iv = random.next(8);
    const bytes plain = random.next(8 * 13);
    const bytes expected = evp(EVP_des_ede3_cbc(), key, iv, plain, true, false);
    bytes chain = iv;
    bytes data = plain;
    libapdu::des_cbc_encrypt_blocks(s.k, true, chain.data(), data.data(), data.data(), 5);
    libapdu::des_cbc_encrypt_blocks(s.k, true, chain.data(), data.data() + 40, data.data() + 40, 8);
    EXPECT_EQ(data, expected);
    chain = iv;
    libapdu::des_cbc_decrypt_blocks(s.k, true, chain.data(), data.data(), data.data(), 7);
    libapdu::des_cbc_decrypt_blocks(s.k, true, chain.data(), data.data() + 56, data.data() + 56, 6);
    EXPECT_EQ(data, plain);
}

}  // namespace
