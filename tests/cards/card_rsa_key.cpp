/*
 * Wraps an OpenSSL EVP_PKEY that must hold an RSA private key. The constructor parses DER and
 * rejects anything else, and the destructor frees the key. The size and public-parameter getters
 * read from the key, and decipher runs the raw private-key operation without padding. Copying is
 * deleted, so exactly one object frees each key.
 */
#include "cards/card_rsa_key.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>
#include <stdexcept>

#include "cards/sm_card_crypto.h"

namespace simcards {

using libapdu::bytes;

namespace {

// Reads one named big-number parameter as big-endian bytes of minimal length. A missing parameter
// throws std::runtime_error.
bytes bigNumber(EVP_PKEY* key, const char* name) {
    BIGNUM* n = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &n) != 1) throw std::runtime_error("card: RSA parameter");
    bytes out(static_cast<std::size_t>(BN_num_bytes(n)));
    BN_bn2bin(n, out.data());
    BN_free(n);
    return out;
}

}  // namespace

CardRsaKey::CardRsaKey(const bytes& der) {
    const unsigned char* p = der.data();
    // d2i_AutoPrivateKey takes PKCS #1 or PKCS #8 DER and advances p past what it consumed; the
    // bytes left after the key are not checked.
    m_key = d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(der.size()));
    if (!m_key || EVP_PKEY_get_base_id(m_key) != EVP_PKEY_RSA) {
        // EVP_PKEY_free accepts null, so this one line covers both a parse failure and a key of
        // another type.
        EVP_PKEY_free(m_key);
        throw std::invalid_argument("card: not an RSA private key");
    }
}

CardRsaKey::~CardRsaKey() { EVP_PKEY_free(m_key); }

int CardRsaKey::bits() const { return EVP_PKEY_get_bits(m_key); }

std::size_t CardRsaKey::size() const { return static_cast<std::size_t>(EVP_PKEY_get_size(m_key)); }

bytes CardRsaKey::modulus() const { return bigNumber(m_key, OSSL_PKEY_PARAM_RSA_N); }

bytes CardRsaKey::publicExponent() const { return bigNumber(m_key, OSSL_PKEY_PARAM_RSA_E); }

bool CardRsaKey::decipher(const bytes& block, bytes& plain) const {
    // For a 2048-bit key, size() is 256, and a block of any other length is refused before OpenSSL
    // sees it.
    if (block.size() != size()) return false;
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new(m_key, nullptr), EVP_PKEY_CTX_free);
    if (!context || EVP_PKEY_decrypt_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_NO_PADDING) != 1)
        throw std::runtime_error("card: RSA set-up failed");
    std::size_t length = size();
    bytes out(length);
    // OpenSSL refuses a block that is not below the modulus.
    if (EVP_PKEY_decrypt(context.get(), out.data(), &length, block.data(), block.size()) != 1) {
        // On failure, out is passed to cleanse and plain is left as it was.
        cleanse(out);
        return false;
    }
    // Trimmed to the length OpenSSL reports writing.
    out.resize(length);
    // plain's previous contents are passed to cleanse before the result replaces them.
    cleanse(plain);
    plain = std::move(out);
    return true;
}

}  // namespace simcards
