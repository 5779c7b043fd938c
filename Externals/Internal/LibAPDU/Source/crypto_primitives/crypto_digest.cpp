/*
 * Feeds each part, in order, into one hash context and writes the result to output; the context is
 * freed on return.
 */
#include "crypto_digest.h"

namespace libapdu {

void digestOf(hvCryptoAlgorithm algorithm, std::initializer_list<DigestPart> parts,
              unsigned char* output) {
    CryptoContext context;
    hvCryptoHashInit(context.get(), algorithm);
    // apiLength does not check the length itself, so it relies on the caller's fitsApi check.
    for (const DigestPart& part : parts)
        hvCryptoHashUpdate(context.get(), part.first, apiLength(part.second));
    std::int32_t length = 0;
    hvCryptoHashResult(context.get(), output, &length);
}

}  // namespace libapdu
