// The digest algorithms (MD5, SHA-1) and the hash calls of the API.
#include "hv_crypto.h"

namespace {

// A context counts as a digest only when it has a perform function, a zero block length, a zero
// key length and a positive digest length. setUpDigest produces exactly this shape, so the hash
// calls refuse contexts set up for ciphers.
bool isDigest(const tag_CryptoContext* context) {
    return context->perform && context->blockLength == 0 && context->keyLength == 0 &&
           context->digestLength > 0;
}

// Without an output: adds the input. With one: writes the digest, which spends the state.
std::uint32_t hvMd5Perform(tag_CryptoContext* context, const void* input, std::int32_t inputLength,
                           void* output, std::int32_t* outputLength) {
    // A null output selects the update path and a non-null one selects finalisation. This lets one
    // perform function serve both hvCryptoHashUpdate and hvCryptoHashResult.
    if (!output) {
        if (!input || inputLength < 0) return HV_BAD_ARGUMENT;
        libapdu::MD5Update(&context->algState.md5, static_cast<const unsigned char*>(input),
                           static_cast<std::uint32_t>(inputLength));
        return HV_SUCCESS;
    }
    if (!outputLength) return HV_BAD_ARGUMENT;
    *outputLength = 16;
    // MD5Final zeroes the whole MD5 state, so further input needs a fresh hvCryptoHashInit.
    libapdu::MD5Final(static_cast<unsigned char*>(output), &context->algState.md5);
    return HV_SUCCESS;
}

std::uint32_t hvSha1Perform(tag_CryptoContext* context, const void* input, std::int32_t inputLength,
                            void* output, std::int32_t* outputLength) {
    if (!output) {
        if (!input || inputLength < 0) return HV_BAD_ARGUMENT;
        SHA1_Update(&context->algState.sha1, input, static_cast<std::size_t>(inputLength));
        return HV_SUCCESS;
    }
    // *outputLength is only written, never read as a capacity, so output must hold all 20 bytes.
    if (!outputLength) return HV_BAD_ARGUMENT;
    *outputLength = 20;
    SHA1_Final(static_cast<unsigned char*>(output), &context->algState.sha1);
    return HV_SUCCESS;
}

// Resets the shared context fields so that isDigest holds afterwards. freeHook is cleared, so
// hvCryptoFree only wipes the context.
void setUpDigest(tag_CryptoContext* context, hvCryptoAlgorithm algorithm,
                 hvCryptoPerformFunction perform, std::int32_t digestLength) {
    context->freeHook = nullptr;
    context->algorithm = algorithm;
    context->perform = perform;
    context->direction = 0;
    context->digestLength = digestLength;
    context->blockLength = 0;
    context->keyLength = 0;
    context->pos = 0;
}

}  // namespace

// Has the common hvCryptoAlgorithm signature; the direction, key and key length mean nothing to a
// digest and are ignored.
extern "C" std::uint32_t hvCryptoAlgMD5(tag_CryptoContext* context, std::int32_t, const void*,
                                        std::int32_t) {
    if (!context) return HV_BAD_ARGUMENT;
    setUpDigest(context, hvCryptoAlgMD5, hvMd5Perform, 16);
    libapdu::MD5Init(&context->algState.md5);
    return HV_SUCCESS;
}

extern "C" std::uint32_t hvCryptoAlgSHA1(tag_CryptoContext* context, std::int32_t, const void*,
                                         std::int32_t) {
    if (!context) return HV_BAD_ARGUMENT;
    setUpDigest(context, hvCryptoAlgSHA1, hvSha1Perform, 20);
    SHA1_Init(&context->algState.sha1);
    return HV_SUCCESS;
}

extern "C" std::uint32_t hvCryptoHashInit(tag_CryptoContext* context, hvCryptoAlgorithm algorithm) {
    if (!context || !algorithm) return HV_BAD_ARGUMENT;
    // The algorithm is called as a setup function with no direction or key.
    const std::uint32_t status = algorithm(context, 0, nullptr, 0);
    if (status != HV_SUCCESS) return status;
    // A cipher algorithm that succeeds still gets HV_BAD_ARGUMENT, even though it has already
    // configured the context.
    return isDigest(context) ? HV_SUCCESS : HV_BAD_ARGUMENT;
}

extern "C" std::uint32_t hvCryptoHashUpdate(tag_CryptoContext* context, const void* data,
                                            std::int32_t length) {
    if (!context || !isDigest(context)) return HV_BAD_ARGUMENT;
    // Null output and length pointers route perform into its update branch.
    return context->perform(context, data, length, nullptr, nullptr);
}

extern "C" std::uint32_t hvCryptoHashResult(tag_CryptoContext* context, void* output,
                                            std::int32_t* outputLength) {
    if (!context || !isDigest(context)) return HV_BAD_ARGUMENT;
    // With no output buffer, only the digest length is reported (16 for MD5, 20 for SHA-1) and the
    // state is left untouched, so callers can size a buffer first.
    if (output) return context->perform(context, nullptr, 0, output, outputLength);
    if (!outputLength) return HV_BAD_ARGUMENT;
    *outputLength = context->digestLength;
    return HV_SUCCESS;
}
