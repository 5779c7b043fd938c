#include "support/rsa_test_keys.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <map>
#include <memory>
#include <stdexcept>

#include "support/hex.h"

namespace testing_support {

using libapdu::bytes;

namespace {

template <typename T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using KeyContext = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using Certificate = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using Number = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("OpenSSL: ") + what);
}

bytes numberBytes(const BIGNUM* n) {
    bytes out(static_cast<std::size_t>(BN_num_bytes(n)));
    BN_bn2bin(n, out.data());
    return out;
}

bytes parameter(const EVP_PKEY* key, const char* name) {
    BIGNUM* n = nullptr;
    check(EVP_PKEY_get_bn_param(key, name, &n) == 1, "RSA parameter");
    const Number owned(n);
    return numberBytes(n);
}

Key generate(int bits) {
    const KeyContext context(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    check(context && EVP_PKEY_keygen_init(context.get()) == 1 &&
              EVP_PKEY_CTX_set_rsa_keygen_bits(context.get(), bits) == 1,
          "key generation set-up");
    EVP_PKEY* key = nullptr;
    check(EVP_PKEY_keygen(context.get(), &key) == 1, "key generation");
    return Key(key);
}

bytes selfSigned(EVP_PKEY* key, int bits) {
    const Certificate cert(X509_new());
    check(cert != nullptr, "certificate");
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), bits);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 365L * 24 * 3600);
    X509_NAME* name = X509_get_subject_name(cert.get());
    const std::string commonName = "Test key " + std::to_string(bits);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
    X509_set_issuer_name(cert.get(), name);
    check(X509_set_pubkey(cert.get(), key) == 1, "certificate key");
    check(X509_sign(cert.get(), key, EVP_sha256()) > 0, "certificate signature");
    unsigned char* der = nullptr;
    const int length = i2d_X509(cert.get(), &der);
    check(length > 0, "certificate encoding");
    bytes out(der, der + length);
    OPENSSL_free(der);
    return out;
}

RsaTestKey make(int bits) {
    const Key key = generate(bits);
    RsaTestKey out;
    unsigned char* der = nullptr;
    PKCS8_PRIV_KEY_INFO* info = EVP_PKEY2PKCS8(key.get());
    check(info != nullptr, "PKCS #8");
    const int length = i2d_PKCS8_PRIV_KEY_INFO(info, &der);
    PKCS8_PRIV_KEY_INFO_free(info);
    check(length > 0, "PKCS #8 encoding");
    out.privateKeyDer.assign(der, der + length);
    OPENSSL_clear_free(der, static_cast<std::size_t>(length));
    out.modulus = parameter(key.get(), OSSL_PKEY_PARAM_RSA_N);
    out.publicExponent = parameter(key.get(), OSSL_PKEY_PARAM_RSA_E);
    out.certificate = selfSigned(key.get(), bits);
    return out;
}

// A key of the algorithm from the parameters built, of the selection's parts.
Key fromData(const char* algorithm, int selection, OSSL_PARAM_BLD* build, const char* what) {
    std::unique_ptr<OSSL_PARAM, Deleter<OSSL_PARAM, OSSL_PARAM_free>> params(
        OSSL_PARAM_BLD_to_param(build));
    const KeyContext context(EVP_PKEY_CTX_new_from_name(nullptr, algorithm, nullptr));
    EVP_PKEY* key = nullptr;
    check(params && context && EVP_PKEY_fromdata_init(context.get()) == 1 &&
              EVP_PKEY_fromdata(context.get(), &key, selection, params.get()) == 1,
          what);
    return Key(key);
}

// The P-256 key of private scalar 1, whose public point is the curve's base point.
Key fixedEcKey() {
    const bytes basePoint = hex(
        "04"
        " 6B 17 D1 F2 E1 2C 42 47 F8 BC E6 E5 63 A4 40 F2 77 03 7D 81 2D EB 33 A0 F4 A1 39 45 D8 98 C2 96"
        " 4F E3 42 E2 FE 1A 7F 9B 8E E7 EB 4A 7C 0F 9E 16 2B CE 33 57 6B 31 5E CE CB B6 40 68 37 BF 51 F5");
    const Number one(BN_new());
    std::unique_ptr<OSSL_PARAM_BLD, Deleter<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>> build(
        OSSL_PARAM_BLD_new());
    check(one && BN_one(one.get()) == 1 && build &&
              OSSL_PARAM_BLD_push_utf8_string(build.get(), OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1",
                                              0) &&
              OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_PRIV_KEY, one.get()) &&
              OSSL_PARAM_BLD_push_octet_string(build.get(), OSSL_PKEY_PARAM_PUB_KEY, basePoint.data(),
                                               basePoint.size()),
          "EC key parameters");
    return fromData("EC", EVP_PKEY_KEYPAIR, build.get(), "EC key");
}

Key publicKey(const bytes& modulus, const bytes& exponent) {
    const Number n(BN_bin2bn(modulus.data(), static_cast<int>(modulus.size()), nullptr));
    const Number e(BN_bin2bn(exponent.data(), static_cast<int>(exponent.size()), nullptr));
    std::unique_ptr<OSSL_PARAM_BLD, Deleter<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>> build(
        OSSL_PARAM_BLD_new());
    check(n && e && build && OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) &&
              OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_E, e.get()),
          "public key parameters");
    return fromData("RSA", EVP_PKEY_PUBLIC_KEY, build.get(), "public key");
}

bytes encrypt(const bytes& modulus, const bytes& exponent, const bytes& input, int padding) {
    const Key key = publicKey(modulus, exponent);
    const KeyContext context(EVP_PKEY_CTX_new(key.get(), nullptr));
    check(context && EVP_PKEY_encrypt_init(context.get()) == 1 &&
              EVP_PKEY_CTX_set_rsa_padding(context.get(), padding) == 1,
          "encryption set-up");
    std::size_t length = 0;
    check(EVP_PKEY_encrypt(context.get(), nullptr, &length, input.data(), input.size()) == 1,
          "encryption length");
    bytes out(length);
    check(EVP_PKEY_encrypt(context.get(), out.data(), &length, input.data(), input.size()) == 1,
          "encryption");
    out.resize(length);
    // OpenSSL gives the cryptogram without leading zeros; the block is as long as the modulus.
    out.insert(out.begin(), modulus.size() - out.size(), 0x00);
    return out;
}

Key certificateKey(const bytes& certificate) {
    const unsigned char* p = certificate.data();
    const Certificate cert(d2i_X509(nullptr, &p, static_cast<long>(certificate.size())));
    if (!cert) return Key();
    return Key(X509_get_pubkey(cert.get()));
}

Key privateKey(const bytes& der) {
    const unsigned char* p = der.data();
    Key key(d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(der.size())));
    check(key != nullptr, "private key");
    return key;
}

bytes padded(bytes number, std::size_t length) {
    if (number.size() < length) number.insert(number.begin(), length - number.size(), 0x00);
    return number;
}

}  // namespace

const RsaTestKey& rsaTestKey(int bits) {
    static std::map<int, RsaTestKey> made;
    auto found = made.find(bits);
    if (found == made.end()) found = made.emplace(bits, make(bits)).first;
    return found->second;
}

const bytes& ecTestCertificate() {
    static const bytes made = selfSigned(fixedEcKey().get(), 256);
    return made;
}

bytes opensslCertificateModulus(const bytes& certificate) {
    const Key key = certificateKey(certificate);
    return key ? parameter(key.get(), OSSL_PKEY_PARAM_RSA_N) : bytes();
}

bytes opensslCertificateExponent(const bytes& certificate) {
    const Key key = certificateKey(certificate);
    return key ? parameter(key.get(), OSSL_PKEY_PARAM_RSA_E) : bytes();
}

bytes rsaPublicRaw(const bytes& modulus, const bytes& exponent, const bytes& block) {
    return encrypt(modulus, exponent, block, RSA_NO_PADDING);
}

bytes rsaEncryptPkcs1(const bytes& modulus, const bytes& exponent, const bytes& message) {
    return encrypt(modulus, exponent, message, RSA_PKCS1_PADDING);
}

libapdu::CCryptoInfo rsaKeyParts(const RsaTestKey& testKey) {
    const Key key = privateKey(testKey.privateKeyDer);
    libapdu::CCryptoInfo parts;
    const std::size_t length = testKey.modulus.size();
    parts.keyLength = static_cast<libapdu::u16>(length);
    parts.modulus = testKey.modulus;
    parts.publicExponent = testKey.publicExponent;
    parts.privateExponent = padded(parameter(key.get(), OSSL_PKEY_PARAM_RSA_D), length);
    const std::pair<bytes*, const char*> halves[] = {
        {&parts.prime1, OSSL_PKEY_PARAM_RSA_FACTOR1},
        {&parts.prime2, OSSL_PKEY_PARAM_RSA_FACTOR2},
        {&parts.exponent1, OSSL_PKEY_PARAM_RSA_EXPONENT1},
        {&parts.exponent2, OSSL_PKEY_PARAM_RSA_EXPONENT2},
        {&parts.coefficient, OSSL_PKEY_PARAM_RSA_COEFFICIENT1},
    };
    for (const auto& half : halves) *half.first = padded(parameter(key.get(), half.second), length / 2);
    return parts;
}

bytes pkcs1Sha256Block(std::size_t length, const bytes& message) {
    // DigestInfo { sha256, digest } (RFC 8017, 9.2 note 1).
    bytes digestInfo = {0x30, 0x31, 0x30, 0x0D, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65,
                        0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};
    unsigned char digest[32];
    unsigned int digestLength = 0;
    check(EVP_Digest(message.data(), message.size(), digest, &digestLength, EVP_sha256(), nullptr) == 1,
          "digest");
    digestInfo.insert(digestInfo.end(), digest, digest + digestLength);
    check(length >= digestInfo.size() + 11, "signature block length");
    bytes block = {0x00, 0x01};
    block.insert(block.end(), length - digestInfo.size() - 3, 0xFF);
    block.push_back(0x00);
    block.insert(block.end(), digestInfo.begin(), digestInfo.end());
    return block;
}

bool rsaVerifySha256(const bytes& modulus, const bytes& exponent, const bytes& message,
                     const bytes& signature) {
    const Key key = publicKey(modulus, exponent);
    std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX, EVP_MD_CTX_free>> context(EVP_MD_CTX_new());
    check(context && EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) == 1,
          "verification set-up");
    return EVP_DigestVerify(context.get(), signature.data(), signature.size(), message.data(),
                            message.size()) == 1;
}

bytes pkcs1Message(const bytes& block) {
    if (block.size() < 11 || block[0] != 0x00 || block[1] != 0x02) return {};
    std::size_t at = 2;
    while (at < block.size() && block[at] != 0x00) ++at;
    if (at == block.size() || at < 10) return {};
    return bytes(block.begin() + static_cast<std::ptrdiff_t>(at + 1), block.end());
}

}  // namespace testing_support
