// An RSA private key as a simulated card keeps it, with the raw RSA operation the card runs
// on it, all of it from OpenSSL.
#pragma once

#include <memory>

#include "libapdu.h"

struct evp_pkey_st;

namespace simcards {

class CardRsaKey {
public:
    // From a DER private key (PKCS #1 or PKCS #8); anything else throws
    // std::invalid_argument.
    explicit CardRsaKey(const libapdu::bytes& der);
    ~CardRsaKey();

    // The parts of a key pair, big-endian numbers, as a host imports them.
    struct Parts {
        libapdu::bytes modulus;
        libapdu::bytes publicExponent;
        libapdu::bytes privateExponent;
        libapdu::bytes prime1;
        libapdu::bytes prime2;
        libapdu::bytes exponent1;
        libapdu::bytes exponent2;
        libapdu::bytes coefficient;
    };
    // A key from its parts; null when they do not make a consistent RSA key pair.
    static std::shared_ptr<const CardRsaKey> fromParts(const Parts& parts);
    // A fresh key pair of that many bits with the public exponent, as the card generates it.
    static std::shared_ptr<const CardRsaKey> generate(int bits, const libapdu::bytes& exponent);

    CardRsaKey(const CardRsaKey&) = delete;
    CardRsaKey& operator=(const CardRsaKey&) = delete;

    // The modulus' length in bits and in bytes.
    int bits() const;
    std::size_t size() const;
    // Big-endian, without leading zeros.
    libapdu::bytes modulus() const;
    libapdu::bytes publicExponent() const;
    // Raw RSA with the private exponent, no padding removed; false for a block that is not
    // exactly as long as the modulus or not below it.
    bool decipher(const libapdu::bytes& block, libapdu::bytes& plain) const;

private:
    // Takes the key over.
    explicit CardRsaKey(evp_pkey_st* key) : m_key(key) {}

    evp_pkey_st* m_key;
};

}  // namespace simcards
