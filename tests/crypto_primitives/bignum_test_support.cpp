/*
 * Converts numbers between vlong and OpenSSL's BIGNUM, and formats either as hex, so that the
 * big-number tests can check vlong against OpenSSL. Magnitudes cross as big-endian byte strings
 * and the sign is carried over on its own. Each BIGNUM is owned by a Bn, which frees it when it
 * goes out of scope.
 */
#include "bignum_test_support.h"

#include <openssl/crypto.h>

#include <stdexcept>

namespace crypto_test {

// The magnitude fills a buffer of x.size() bytes and is read by BN_bin2bn as big-endian. The sign
// is then set separately, because the bytes carry none.
Bn toBn(const vlong& x) {
    bytes raw(x.size());
    x.to_hex(raw.data(), static_cast<unsigned>(raw.size()));
    Bn bn(BN_bin2bn(raw.data(), static_cast<int>(raw.size()), nullptr));
    BN_set_negative(bn.get(), x.is_neg() ? 1 : 0);
    return bn;
}

vlong fromBn(const BIGNUM* bn) {
    bytes raw(static_cast<std::size_t>(BN_num_bytes(bn)));
    BN_bn2bin(bn, raw.data());
    vlong magnitude(raw.data(), static_cast<unsigned>(raw.size()));
    // BN_bn2bin writes only the magnitude, so a negative value is rebuilt as 0 - magnitude.
    return BN_is_negative(bn) ? vlong(0) - magnitude : magnitude;
}

Bn bnFromHex(const char* text) {
    BIGNUM* bn = nullptr;
    // BN_hex2bn returns 0 on text it cannot parse, which is turned into an exception naming that
    // text.
    if (!BN_hex2bn(&bn, text)) throw std::invalid_argument(text);
    return Bn(bn);
}

Bn randomBn(int bits, bool odd) {
    Bn bn(BN_new());
    if (!BN_rand(bn.get(), bits, BN_RAND_TOP_ONE, odd ? BN_RAND_BOTTOM_ODD : BN_RAND_BOTTOM_ANY))
        throw std::runtime_error("BN_rand");
    return bn;
}

std::string bnHex(const BIGNUM* bn) {
    // BN_bn2hex allocates the string, so it is copied out and released with OPENSSL_free.
    char* text = BN_bn2hex(bn);
    std::string out(text);
    OPENSSL_free(text);
    return out;
}

std::string vlongHex(const vlong& x) { return bnHex(toBn(x).get()); }

}  // namespace crypto_test
