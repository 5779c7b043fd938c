#include "cards/card_rsa_key.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "cards/sm_card_crypto.h"

namespace simcards {

using libapdu::bytes;

namespace {

bytes bigNumber(EVP_PKEY* key, const char* name) {
    BIGNUM* n = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &n) != 1) throw std::runtime_error("card: RSA parameter");
    bytes out(static_cast<std::size_t>(BN_num_bytes(n)));
    BN_bn2bin(n, out.data());
    BN_free(n);
    return out;
}

using Number = std::unique_ptr<BIGNUM, decltype(&BN_clear_free)>;

Number number(const bytes& b) {
    return Number(BN_bin2bn(b.data(), static_cast<int>(b.size()), nullptr), BN_clear_free);
}

}  // namespace

std::shared_ptr<const CardRsaKey> CardRsaKey::fromParts(const Parts& parts) {
    const std::pair<const char*, const bytes*> named[] = {
        {OSSL_PKEY_PARAM_RSA_N, &parts.modulus},
        {OSSL_PKEY_PARAM_RSA_E, &parts.publicExponent},
        {OSSL_PKEY_PARAM_RSA_D, &parts.privateExponent},
        {OSSL_PKEY_PARAM_RSA_FACTOR1, &parts.prime1},
        {OSSL_PKEY_PARAM_RSA_FACTOR2, &parts.prime2},
        {OSSL_PKEY_PARAM_RSA_EXPONENT1, &parts.exponent1},
        {OSSL_PKEY_PARAM_RSA_EXPONENT2, &parts.exponent2},
        {OSSL_PKEY_PARAM_RSA_COEFFICIENT1, &parts.coefficient},
    };
    std::unique_ptr<OSSL_PARAM_BLD, decltype(&OSSL_PARAM_BLD_free)> build(OSSL_PARAM_BLD_new(),
                                                                        OSSL_PARAM_BLD_free);
    std::vector<Number> numbers;
    for (const auto& part : named) {
        if (part.second->empty()) return nullptr;
        numbers.push_back(number(*part.second));
        if (!build || !numbers.back() ||
            OSSL_PARAM_BLD_push_BN(build.get(), part.first, numbers.back().get()) != 1)
            throw std::runtime_error("card: RSA parts");
    }
    std::unique_ptr<OSSL_PARAM, decltype(&OSSL_PARAM_free)> params(
        OSSL_PARAM_BLD_to_param(build.get()), OSSL_PARAM_free);
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr), EVP_PKEY_CTX_free);
    EVP_PKEY* key = nullptr;
    if (!params || !context || EVP_PKEY_fromdata_init(context.get()) != 1 ||
        EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_KEYPAIR, params.get()) != 1)
        return nullptr;
    std::shared_ptr<const CardRsaKey> made(new CardRsaKey(key));
    // The card refuses parts that do not belong together.
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> check(
        EVP_PKEY_CTX_new(key, nullptr), EVP_PKEY_CTX_free);
    if (!check || EVP_PKEY_pairwise_check(check.get()) != 1) return nullptr;
    return made;
}

std::shared_ptr<const CardRsaKey> CardRsaKey::generate(int bits, const bytes& exponent) {
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr), EVP_PKEY_CTX_free);
    Number e = number(exponent);
    if (!context || !e || EVP_PKEY_keygen_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_keygen_bits(context.get(), bits) != 1 ||
        EVP_PKEY_CTX_set1_rsa_keygen_pubexp(context.get(), e.get()) != 1)
        throw std::runtime_error("card: RSA generation set-up");
    EVP_PKEY* key = nullptr;
    if (EVP_PKEY_keygen(context.get(), &key) != 1) throw std::runtime_error("card: RSA generation");
    return std::shared_ptr<const CardRsaKey>(new CardRsaKey(key));
}

CardRsaKey::CardRsaKey(const bytes& der) {
    const unsigned char* p = der.data();
    m_key = d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(der.size()));
    if (!m_key || EVP_PKEY_get_base_id(m_key) != EVP_PKEY_RSA) {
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
        cleanse(out);
        return false;
    }
    out.resize(length);
    cleanse(plain);
    plain = std::move(out);
    return true;
}

}  // namespace simcards
