/*
 * Compares MACs by length first, then over every byte with OpenSSL's constant-time CRYPTO_memcmp.
 */
#include "apppack/pack_secrets.h"

#include <openssl/crypto.h>

namespace libapdu {

bool sameMac(const bytes& expected, const bytes& received) {
    return expected.size() == received.size() &&
           CRYPTO_memcmp(expected.data(), received.data(), expected.size()) == 0;
}

}  // namespace libapdu
