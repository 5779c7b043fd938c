// An RSA private key as a simulated card keeps it, with the raw RSA operation the card runs
// on it, all of it from OpenSSL.
#pragma once

#include "libapdu.h"

struct evp_pkey_st;

namespace simcards {

class CardRsaKey {
public:
    // From a DER private key (PKCS #1 or PKCS #8); anything else throws
    // std::invalid_argument.
    explicit CardRsaKey(const libapdu::bytes& der);
    ~CardRsaKey();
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
    evp_pkey_st* m_key;
};

}  // namespace simcards
