/*
 * Provides the shared helpers of the crypto tests. These are byte strings from text, reproducible
 * random bytes, one-shot OpenSSL EVP ciphers, single-DES blocks, and the retail MAC built from
 * those blocks. Context owns an API context and frees it on destruction.
 */
#include "crypto_test_support.h"

#include <cstring>
#include <stdexcept>

namespace crypto_test {

bytes text(const std::string& ascii) { return bytes(ascii.begin(), ascii.end()); }

bytes Random::next(std::size_t length) {
    bytes out(length);
    for (auto& b : out) b = static_cast<unsigned char>(m_engine());
    return out;
}

// The bound must be non-zero, since the value is taken modulo it.
std::size_t Random::below(std::size_t bound) { return m_engine() % bound; }

bytes evp(const EVP_CIPHER* cipher, const bytes& key, const bytes& iv, const bytes& data,
          bool encrypt, bool pad) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // Sixteen spare bytes leave room for the block that EVP_CipherFinal_ex may add.
    bytes out(data.size() + 16);
    int n = 0;
    int tail = 0;
    // The && chain stops at the first failed call, and the context is freed before any exception
    // is thrown.
    const bool ok =
        EVP_CipherInit_ex(ctx, cipher, nullptr, key.data(), iv.empty() ? nullptr : iv.data(),
                          encrypt ? 1 : 0) == 1 &&
        EVP_CIPHER_CTX_set_padding(ctx, pad ? 1 : 0) == 1 &&
        EVP_CipherUpdate(ctx, out.data(), &n, data.data(), static_cast<int>(data.size())) == 1 &&
        EVP_CipherFinal_ex(ctx, out.data() + n, &tail) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) throw std::runtime_error("OpenSSL refused the reference operation");
    out.resize(static_cast<std::size_t>(n + tail));
    return out;
}

bytes desBlock(const unsigned char* key, bytes block, bool encrypt) {
    DES_cblock k;
    std::memcpy(k, key, 8);
    DES_key_schedule schedule;
    // The unchecked variant skips parity and weak-key checks, so any random key bytes are
    // accepted.
    DES_set_key_unchecked(&k, &schedule);
    DES_cblock in;
    std::memcpy(in, block.data(), 8);
    DES_ecb_encrypt(&in, reinterpret_cast<DES_cblock*>(block.data()), &schedule,
                    encrypt ? DES_ENCRYPT : DES_DECRYPT);
    return block;
}

bytes retailMac(const bytes& key, const bytes& paddedData) {
    bytes chain(8, 0);
    // This is CBC under K1 with a zero vector; the data must already be a whole number of blocks.
    for (std::size_t i = 0; i < paddedData.size(); i += 8) {
        for (std::size_t j = 0; j < 8; ++j) chain[j] ^= paddedData[i + j];
        chain = desBlock(key.data(), chain, true);
    }
    chain = desBlock(key.data() + 8, chain, false);
    // A 16-byte key reuses K1 as K3.
    return desBlock(key.size() == 24 ? key.data() + 16 : key.data(), chain, true);
}

Context::Context() { std::memset(&m_context, 0, sizeof m_context); }
Context::~Context() { hvCryptoFree(&m_context); }

}  // namespace crypto_test
