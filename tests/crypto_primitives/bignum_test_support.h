// Conversions between vlong and OpenSSL's BIGNUM for the big-number tests.
#pragma once

#include <openssl/bn.h>

#include <memory>

#include "crypto_test_support.h"
#include "vlong.h"

namespace crypto_test {

struct BnFree {
    void operator()(BIGNUM* bn) const { BN_free(bn); }
};
typedef std::unique_ptr<BIGNUM, BnFree> Bn;

Bn toBn(const vlong& x);
vlong fromBn(const BIGNUM* bn);
Bn bnFromHex(const char* text);
// A random number of exactly `bits` bits (top bit set), odd when asked.
Bn randomBn(int bits, bool odd);
std::string bnHex(const BIGNUM* bn);
std::string vlongHex(const vlong& x);

}  // namespace crypto_test
