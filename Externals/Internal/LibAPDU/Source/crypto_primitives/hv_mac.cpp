// CBC-MACs: ISO/IEC 9797-1 MAC algorithm 1 over the context's cipher, and algorithm 3 (the
// retail MAC) when the context was set up by hvCryptoAlgDES3_Lite.
#include <cstring>

#include "des_passes.h"
#include "hv_cbc_engine.h"
#include "hv_crypto.h"

using hv_detail::isBlockCipher;

extern "C" std::uint32_t hvCryptoMacInit(tag_CryptoContext* context, hvCryptoAlgorithm algorithm,
                                         const void* key, std::int32_t keyLength) {
    // A MAC is CBC encryption in the HV_ENCRYPT direction with no IV passed; the result is read
    // from context->chain.
    return hvCryptoCbcInit(context, algorithm, HV_ENCRYPT, key, keyLength, nullptr, 0);
}

extern "C" std::uint32_t hvCryptoMacUpdate(tag_CryptoContext* context, const void* data,
                                           std::int32_t length) {
    if (!context || length < 0 || (length != 0 && !data) || !isBlockCipher(context))
        return HV_BAD_ARGUMENT;
    std::int32_t written = 0;
    // No output buffer is given to cbcEncrypt; the running MAC is kept in the context's chaining
    // value.
    return hv_detail::cbcEncrypt(context, static_cast<const unsigned char*>(data), length, nullptr,
                                 &written, false, HV_PAD_NONE);
}

extern "C" std::uint32_t hvCryptoMacUpdatePadded(tag_CryptoContext* context, const void* data,
                                                 std::int32_t length, std::int32_t paddingMode) {
    if (!context || length < 0 || (length != 0 && !data) || !isBlockCipher(context))
        return HV_BAD_ARGUMENT;
    std::int32_t written = 0;
    return hv_detail::cbcEncrypt(context, static_cast<const unsigned char*>(data), length, nullptr,
                                 &written, true, paddingMode);
}

extern "C" std::uint32_t hvCryptoMacResult(tag_CryptoContext* context, std::int32_t paddingMode,
                                           void* output, std::int32_t* outputLength) {
    // HV_PAD_NONE is refused because the result call has to close the pending block with padding.
    if (!context || paddingMode == HV_PAD_NONE || !outputLength || !isBlockCipher(context))
        return HV_BAD_ARGUMENT;
    std::int32_t written = 0;
    // An empty, padded final call flushes the pending bytes, so afterwards context->chain holds
    // the last cipher block.
    const std::uint32_t status =
        hv_detail::cbcEncrypt(context, nullptr, 0, nullptr, &written, true, paddingMode);
    if (status != HV_SUCCESS) return status;
    const std::int32_t b = context->blockLength;
    // With a null output only blockLength is reported, but the padding step above has already run.
    if (output) {
        unsigned char* mac = static_cast<unsigned char*>(output);
        std::memcpy(mac, context->chain, static_cast<std::size_t>(b));
        // Retail MAC: the single-DES chain gets its last value through D_K2 and E_K3.
        if (context->algorithm == hvCryptoAlgDES3_Lite)
            libapdu::des_decrypt_encrypt(&context->algState.des[1], &context->algState.des[2], mac);
    }
    *outputLength = b;
    return HV_SUCCESS;
}
