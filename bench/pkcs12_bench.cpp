// PKCS#12 derivation of a 24-byte key with SHA-1 and 999 iterations, as the PIN facets
// derive their keys, beside OpenSSL's PKCS12_key_gen_uni.
#include <openssl/pkcs12.h>

#include <vector>

#include "hv_crypto.h"
#include "paired.h"

namespace {

const unsigned char PIN[8] = {'1', '2', '3', '4', '5', '6', '7', '8'};
const unsigned char SALT[20] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99,
                                0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x01, 0x23, 0x45, 0x67};

// OpenSSL takes the password already formatted (00 b per byte, then 00 00); formatting it is
// part of our side's work and done inside OpenSSL's call as well.
const bool pkcs12 = bench::registerComparison("Pkcs12", [] {
    return bench::Comparison{"PKCS#12 SHA-1, 999 iterations", "PKCS12_key_gen_uni",
                             [] {
                                 unsigned char key[24];
                                 hvCryptoPbePkcs12(hvCryptoAlgSHA1, PIN, 8, SALT, 20, 999, 1, key,
                                                   24);
                             },
                             [] {
                                 unsigned char key[24];
                                 unsigned char salt[20];
                                 std::copy(SALT, SALT + 20, salt);
                                 std::vector<unsigned char> formatted;
                                 for (unsigned char b : PIN) formatted.insert(formatted.end(), {0, b});
                                 formatted.insert(formatted.end(), {0, 0});
                                 PKCS12_key_gen_uni(formatted.data(),
                                                    static_cast<int>(formatted.size()), salt, 20,
                                                    1, 999, 24, key, EVP_sha1());
                             }};
});

}  // namespace
