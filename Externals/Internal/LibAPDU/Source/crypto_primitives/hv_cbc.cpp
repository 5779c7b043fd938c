// CBC and ECB calls of the API.
#include <cstring>

#include "hv_cbc_engine.h"
#include "hv_crypto.h"

using hv_detail::isBlockCipher;

namespace {

// Runs the algorithm function to fill the context, then refuses any algorithm that did not leave a
// usable block cipher, such as a digest with blockLength 0. The context is set up either way, so
// hvCryptoFree is still needed.
std::uint32_t setUpCipher(tag_CryptoContext* context, hvCryptoAlgorithm algorithm,
                          std::int32_t direction, const void* key, std::int32_t keyLength) {
    if (!context || !algorithm) return HV_BAD_ARGUMENT;
    const std::uint32_t status = algorithm(context, direction, key, keyLength);
    if (status != HV_SUCCESS) return status;
    return isBlockCipher(context) ? HV_SUCCESS : HV_BAD_ARGUMENT;
}

// The common part of hvCryptoCbc and hvCryptoCbcFinal: with a null output it answers a length
// query and leaves the context as it was.
std::uint32_t cbcStep(tag_CryptoContext* context, const void* input, std::int32_t length,
                      bool final, std::int32_t mode, void* output, std::int32_t* outputLength) {
    if (!context || !outputLength || length < 0 || !isBlockCipher(context)) return HV_BAD_ARGUMENT;
    const unsigned char* in = static_cast<const unsigned char*>(input);
    unsigned char* out = static_cast<unsigned char*>(output);
    // The engine calls do not check the direction, so any value other than the two cipher
    // directions is stopped here.
    if (context->direction != HV_ENCRYPT && context->direction != HV_DECRYPT)
        return HV_BAD_ARGUMENT;
    const bool decrypt = context->direction == HV_DECRYPT;
    // A null output is a length query. Encryption lengths follow from pos and length alone. A
    // final decryption query may decipher the input to find the padding, so it needs the input
    // bytes.
    if (!out) {
        if (!decrypt) return hv_detail::cbcEncryptLen(context, length, final, mode, outputLength);
        if (final && length != 0 && !in) return HV_BAD_ARGUMENT;
        return hv_detail::cbcDecryptLen(context, in, length, final, mode, outputLength);
    }
    if (length != 0 && !in) return HV_BAD_ARGUMENT;
    return decrypt ? hv_detail::cbcDecrypt(context, in, length, out, outputLength, final, mode)
                   : hv_detail::cbcEncrypt(context, in, length, out, outputLength, final, mode);
}

}  // namespace

extern "C" std::uint32_t hvCryptoCbcInit(tag_CryptoContext* context, hvCryptoAlgorithm algorithm,
                                         std::int32_t direction, const void* key,
                                         std::int32_t keyLength, const void* iv,
                                         std::int32_t ivLength) {
    const std::uint32_t status = setUpCipher(context, algorithm, direction, key, keyLength);
    if (status != HV_SUCCESS) return status;
    // The vector must be exactly one block, which is 8 bytes for triple DES. chain is zeroed
    // first, so a null vector gives a zero chain and any bytes past the block length stay zero.
    if (iv && ivLength != context->blockLength) return HV_BAD_ARGUMENT;
    // Resetting pos drops anything left pending from earlier use of the context.
    context->pos = 0;
    std::memset(context->chain, 0, sizeof context->chain);
    if (iv) std::memcpy(context->chain, iv, static_cast<std::size_t>(ivLength));
    return HV_SUCCESS;
}

// This step never pads. With b = 8, encrypting 13 bytes writes 8 and keeps 5 pending. Decryption
// holds the last whole block back until more data or the final call shows whether that block
// carries padding.
extern "C" std::uint32_t hvCryptoCbc(tag_CryptoContext* context, const void* input,
                                     std::int32_t length, void* output,
                                     std::int32_t* outputLength) {
    return cbcStep(context, input, length, false, HV_PAD_NONE, output, outputLength);
}

extern "C" std::uint32_t hvCryptoCbcFinal(tag_CryptoContext* context, const void* input,
                                          std::int32_t length, std::int32_t paddingMode,
                                          void* output, std::int32_t* outputLength) {
    return cbcStep(context, input, length, true, paddingMode, output, outputLength);
}

// ECB keeps no chaining value; chain is only cleared here.
extern "C" std::uint32_t hvCryptoEcbInit(tag_CryptoContext* context, hvCryptoAlgorithm algorithm,
                                         std::int32_t direction, const void* key,
                                         std::int32_t keyLength) {
    const std::uint32_t status = setUpCipher(context, algorithm, direction, key, keyLength);
    if (status != HV_SUCCESS) return status;
    context->pos = 0;
    std::memset(context->chain, 0, sizeof context->chain);
    return HV_SUCCESS;
}

extern "C" std::uint32_t hvCryptoEcb(tag_CryptoContext* context, const void* input,
                                     std::int32_t length, void* output) {
    // Blocks go through perform one at a time without using the context's block buffer, so nothing
    // carries over between calls. A 12-byte input with b = 8 is refused before anything is
    // written.
    if (!context || length < 0 || !isBlockCipher(context)) return HV_BAD_ARGUMENT;
    const std::int32_t b = context->blockLength;
    if (length % b != 0) return HV_NOT_WHOLE_BLOCKS;
    if (length != 0 && (!input || !output)) return HV_BAD_ARGUMENT;
    const unsigned char* in = static_cast<const unsigned char*>(input);
    unsigned char* out = static_cast<unsigned char*>(output);
    for (std::int32_t done = 0; done < length; done += b) {
        std::int32_t produced = 0;
        const std::uint32_t status = context->perform(context, in + done, b, out + done, &produced);
        // A failing block stops the run. Blocks before it are already written, and no count is
        // reported.
        if (status != HV_SUCCESS) return status;
    }
    return HV_SUCCESS;
}
