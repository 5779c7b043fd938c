// Single-block triple-DES encipherments and the three-key MAC of the PIN facets.
#include <openssl/crypto.h>

#include "crypto_context.h"
#include "crypto_sm.h"

namespace libapdu {
namespace {

// The computed block reaches the caller only when every step succeeded.
void deliver(std::uint32_t status, u8* block, u8* output) {
    // On failure the output keeps its old bytes; the scratch block is wiped in both cases.
    if (status == HV_SUCCESS) std::memcpy(output, block, 8);
    OPENSSL_cleanse(block, 8);
}

}  // namespace

void crypto_halvik_des3_mac(const u8* data, unsigned long long dataLength, const u8* key,
                            unsigned long long keyLength, u8* output,
                            unsigned long long outputLength) {
    // Returns before touching output when any of these fail: wrong key or output length, null key
    // or output, data over INT32_MAX, or null data with a nonzero length. Empty data with a null
    // pointer is accepted.
    if (keyLength != 24 || outputLength != 8 || !key || !output || !fitsApi(dataLength) ||
        (!data && dataLength != 0))
        return;
    CryptoContext context;
    // A failed key setup returns with output unchanged.
    if (hvCryptoMacInit(context.get(), hvCryptoAlgDES3, key, 24) != HV_SUCCESS) return;
    u8 mac[8];
    std::int32_t length = 0;
    std::uint32_t status = hvCryptoMacUpdate(context.get(), data, apiLength(dataLength));
    // The result is requested only if the update succeeded, so status carries the first failure
    // into deliver.
    if (status == HV_SUCCESS) status = hvCryptoMacResult(context.get(), HV_PAD_ZEROS, mac, &length);
    deliver(status, mac, output);
}

void crypto_halvik_des3cbc_enc(const u8* data, unsigned long long dataLength, const u8* key,
                               unsigned long long keyLength, u8* output,
                               unsigned long long outputLength) {
    // Only the first 8 data bytes are enciphered; any further bytes are ignored.
    if (keyLength != 16 || outputLength != 8 || dataLength < 8 || !key || !output || !data) return;
    CryptoContext context;
    // A null vector of length 0 gives a zero chaining vector, so one CBC block equals a plain
    // two-key encipherment of that block.
    if (hvCryptoCbcInit(context.get(), hvCryptoAlgDES3, HV_ENCRYPT, key, 16, nullptr, 0) !=
        HV_SUCCESS)
        return;
    u8 block[8];
    std::int32_t length = 0;
    // Exactly 8 bytes with no padding produce exactly one cipher block.
    deliver(hvCryptoCbcFinal(context.get(), data, 8, HV_PAD_NONE, block, &length), block, output);
}

void crypto_halvik_des3_enc(const u8* data, unsigned long long dataLength, const u8* key,
                            unsigned long long keyLength, u8* output,
                            unsigned long long outputLength) {
    if (keyLength != 24 || outputLength != 8 || dataLength < 8 || !key || !output || !data) return;
    CryptoContext context;
    if (hvCryptoEcbInit(context.get(), hvCryptoAlgDES3, HV_ENCRYPT, key, 24) != HV_SUCCESS) return;
    u8 block[8];
    // One ECB block under the three-key schedule.
    deliver(hvCryptoEcb(context.get(), data, 8, block), block, output);
}

}  // namespace libapdu
