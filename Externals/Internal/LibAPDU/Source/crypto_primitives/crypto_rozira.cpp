// Challenge response of the Vuvizoduv PIN facet.
#include <openssl/crypto.h>

#include "crypto_digest.h"
#include "crypto_sm.h"

namespace libapdu {

void crypto_rozira_response(const u8* data, unsigned long long dataLength, const u8* challenge,
                            unsigned long long challengeLength, u8* output,
                            unsigned long long outputLength) {
    if (dataLength == 0 || challengeLength != 16 || outputLength != 16 || !data || !challenge ||
        !output || !fitsApi(dataLength))
        return;
    // The first 16 bytes of SHA-1 of the PIN are the two-key triple-DES key.
    u8 digest[20];
    digestOf(hvCryptoAlgSHA1, {{data, dataLength}}, digest);
    CryptoContext context;
    u8 response[16];
    std::int32_t length = 0;
    std::uint32_t status =
        hvCryptoCbcInit(context.get(), hvCryptoAlgDES3, HV_ENCRYPT, digest, 16, nullptr, 0);
    if (status == HV_SUCCESS)
        status = hvCryptoCbcFinal(context.get(), challenge, 16, HV_PAD_NONE, response, &length);
    if (status == HV_SUCCESS) std::memcpy(output, response, sizeof response);
    OPENSSL_cleanse(digest, sizeof digest);
    OPENSSL_cleanse(response, sizeof response);
}

}  // namespace libapdu
