// Shared helpers of the crypto tests: readable byte strings, reproducible random inputs and
// OpenSSL as the reference implementation.
#pragma once

#include <openssl/des.h>
#include <openssl/evp.h>

#include <random>
#include <string>

#include "hv_crypto.h"
#include "libapdu.h"
#include "support/hex.h"

namespace crypto_test {

using libapdu::bytes;
using namespace testing_support;

bytes text(const std::string& ascii);

// The same seed every run, so that a failure can be reproduced.
class Random {
public:
    explicit Random(unsigned seed = 20240601u) : m_engine(seed) {}
    bytes next(std::size_t length);
    std::size_t below(std::size_t bound);

private:
    std::mt19937 m_engine;
};

// One-shot EVP encryption or decryption; `pad` selects OpenSSL's PKCS#5 padding.
bytes evp(const EVP_CIPHER* cipher, const bytes& key, const bytes& iv, const bytes& data,
          bool encrypt, bool pad);

// OpenSSL's low-level single DES on one block.
bytes desBlock(const unsigned char* key, bytes block, bool encrypt);
// ISO/IEC 9797-1 MAC algorithm 3 over already padded data, from OpenSSL's single DES:
// CBC under K1, then D_K2 and E_K3 on the last block (K3 = K1 for a 16-byte key).
bytes retailMac(const bytes& key, const bytes& paddedData);

// A crypto API context that is freed at the end of the test.
class Context {
public:
    Context();
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    tag_CryptoContext* get() { return &m_context; }

private:
    tag_CryptoContext m_context;
};

}  // namespace crypto_test
