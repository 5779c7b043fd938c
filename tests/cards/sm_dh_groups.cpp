/*
 * Returns Diffie-Hellman primes as big-endian bytes. Three come from OpenSSL's built-in RFC
 * constants and one is parsed from a hex string. All pass through `toBytes`, which takes ownership
 * of the `BIGNUM` and frees it.
 */
#include "cards/sm_dh_groups.h"

#include <openssl/bn.h>

#include <stdexcept>

namespace simcards {

using libapdu::bytes;

namespace {

const char* const SAFE_PRIME_2016 =
    "a34ab20065f95bd903c7ca30301eed1464c7bf434e57cb95b980202ddcac6448"
    "ae4da0dde164fd086d6c08c57bb02528a091f5b6d3de66be35fe27fa6d2de74e"
    "eaed062874be7ae1592e5d9d5daad70549169b9fec8b85571783456b76295827"
    "5e3a96cd44338c7110d734a8ce7cb4e4818a6fc3f9de3f2651fde3e6d27f614f"
    "093f0756c3f87f662b91a6a89653de3d164a4c5ef475666c4af7a1eadb3ee0b4"
    "9d59391b7bc470f46fb63b2fb9e43d190a693c824e1f2acd5b3ba0f056fab81e"
    "7b50fa5793d531766945f1668d2ca1168163470dafdd88e5caffec1d8d4e0726"
    "80a4ce6eadcccec7c5cacb48a9a1f1f617cd97d1eadba9d1f3a83c67";

// A null number, such as a failed allocation, throws. `BN_bn2bin` writes exactly `BN_num_bytes`
// bytes with no leading zeros.
bytes toBytes(BIGNUM* n) {
    if (!n) throw std::runtime_error("card: no prime");
    bytes out(static_cast<std::size_t>(BN_num_bytes(n)));
    BN_bn2bin(n, out.data());
    BN_free(n);
    return out;
}

}  // namespace

// Passing null makes OpenSSL allocate a fresh `BIGNUM`, which `toBytes` then frees.
bytes dhPrime1024() { return toBytes(BN_get_rfc2409_prime_1024(nullptr)); }
bytes dhPrime1536() { return toBytes(BN_get_rfc3526_prime_1536(nullptr)); }
bytes dhPrime2048() { return toBytes(BN_get_rfc3526_prime_2048(nullptr)); }

bytes dhPrime2016() {
    BIGNUM* n = nullptr;
    // With `n` null, `BN_hex2bn` allocates the number itself; a return of 0 means the string did
    // not parse.
    if (!BN_hex2bn(&n, SAFE_PRIME_2016)) throw std::runtime_error("card: no prime");
    return toBytes(n);
}

}  // namespace simcards
