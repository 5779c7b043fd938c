// Random bytes for keys, challenges, vectors, nonces and key-agreement exponents.
#include <algorithm>

#include "crypto_context.h"
#include "crypto_sm.h"

namespace libapdu {

void crypto_random(u8* buffer, unsigned long long length) {
    if (!buffer) return;
    // The API takes at most INT32_MAX bytes per call.
    while (length > 0) {
        const unsigned long long chunk = std::min<unsigned long long>(length, INT32_MAX);
        if (hvCryptoRandomGenerate(nullptr, buffer, apiLength(chunk)) != HV_SUCCESS) Raise(0x6F00);
        buffer += chunk;
        length -= chunk;
    }
}

}  // namespace libapdu
