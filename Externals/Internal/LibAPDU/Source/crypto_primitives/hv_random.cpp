// Random bytes from OpenSSL's generator, which draws on the operating system's source and
// may be called from several threads at once.
#include <openssl/rand.h>

#include "hv_crypto.h"

extern "C" std::uint32_t hvCryptoRandomGenerate(void* randomContext, void* output,
                                                std::int32_t length) {
    if (!output || length <= 0) return HV_BAD_ARGUMENT;
    // No other generator exists; accepting a context would report bytes that were never
    // written.
    if (randomContext) return HV_BAD_ARGUMENT;
    if (RAND_bytes(static_cast<unsigned char*>(output), length) != 1) return HV_RANDOM_FAILED;
    return HV_SUCCESS;
}
