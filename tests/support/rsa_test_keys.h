// RSA keys and self-signed certificates that OpenSSL makes while the tests run (nothing of
// the kind is kept in the sources), and OpenSSL's own RSA and certificate reading, as the
// oracle of the library's key objects.
#pragma once

#include <string>

#include "libapdu.h"

namespace testing_support {

struct RsaTestKey {
    // PKCS #8 DER, for a simulated card.
    libapdu::bytes privateKeyDer;
    // Big-endian, without leading zeros.
    libapdu::bytes modulus;
    libapdu::bytes publicExponent;
    // A self-signed X.509 v3 certificate of the key, DER.
    libapdu::bytes certificate;
};

// One key of each size for the whole test program, made on first use: generating them is
// slow. A size that is not a multiple of 8 gives a modulus whose top bit is clear.
const RsaTestKey& rsaTestKey(int bits);

// A self-signed certificate of an elliptic-curve key (P-256), as a token may hold beside its
// RSA ones: no RSA modulus is in it. Its key is fixed, so every run sees the same key
// information.
const libapdu::bytes& ecTestCertificate();

// What OpenSSL reads from a DER certificate: the RSA modulus and public exponent, empty
// when it cannot read them.
libapdu::bytes opensslCertificateModulus(const libapdu::bytes& certificate);
libapdu::bytes opensslCertificateExponent(const libapdu::bytes& certificate);

// The public-key operation: raw on a block as long as the modulus, and PKCS #1 v1.5
// encryption of a message.
libapdu::bytes rsaPublicRaw(const libapdu::bytes& modulus, const libapdu::bytes& exponent,
                            const libapdu::bytes& block);
libapdu::bytes rsaEncryptPkcs1(const libapdu::bytes& modulus, const libapdu::bytes& exponent,
                               const libapdu::bytes& message);
// The parts of the key as a host imports them into a card: modulus and public exponent as
// they are, the private exponent as long as the modulus, each prime and CRT value half as
// long; `keyLength` the modulus' length in bytes.
libapdu::CCryptoInfo rsaKeyParts(const RsaTestKey& key);

// The PKCS #1 v1.5 signature block of the message's SHA-256 digest (00 01 FF.. 00 and the
// DigestInfo), `length` bytes long: what a card signs with raw RSA.
libapdu::bytes pkcs1Sha256Block(std::size_t length, const libapdu::bytes& message);
// OpenSSL's verdict on a PKCS #1 v1.5 SHA-256 signature of the message.
bool rsaVerifySha256(const libapdu::bytes& modulus, const libapdu::bytes& exponent,
                     const libapdu::bytes& message, const libapdu::bytes& signature);

// The message inside a deciphered PKCS #1 v1.5 encryption block (00 02, at least eight
// non-zero bytes, 00, message); empty for a block of any other shape.
libapdu::bytes pkcs1Message(const libapdu::bytes& block);

}  // namespace testing_support
