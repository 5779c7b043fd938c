// The triple-DES algorithms of the API: full TDEA per block, or single DES under K1 per block
// for the retail MAC.
#include <cstring>

#include "hv_crypto.h"

namespace {

using libapdu::des_decrypt;
using libapdu::des_encrypt;

bool blockArgumentsValid(const void* input, std::int32_t inputLength, const void* output,
                         const std::int32_t* outputLength) {
    return input && output && outputLength && inputLength == 8;
}

std::uint32_t hvDes3Perform(tag_CryptoContext* context, const void* input, std::int32_t inputLength,
                            void* output, std::int32_t* outputLength) {
    if (!blockArgumentsValid(input, inputLength, output, outputLength)) return HV_BAD_ARGUMENT;
    const libapdu::tagDesContext* k = context->algState.des;
    unsigned char block[8];
    std::memcpy(block, input, 8);
    if (context->direction == HV_ENCRYPT) {
        des_encrypt(&k[0], block);
        des_decrypt(&k[1], block);
        des_encrypt(&k[2], block);
    } else if (context->direction == HV_DECRYPT) {
        des_decrypt(&k[2], block);
        des_encrypt(&k[1], block);
        des_decrypt(&k[0], block);
    } else {
        return HV_BAD_ARGUMENT;
    }
    std::memcpy(output, block, 8);
    *outputLength = 8;
    return HV_SUCCESS;
}

std::uint32_t hvDesPerform(tag_CryptoContext* context, const void* input, std::int32_t inputLength,
                           void* output, std::int32_t* outputLength) {
    if (!blockArgumentsValid(input, inputLength, output, outputLength)) return HV_BAD_ARGUMENT;
    unsigned char block[8];
    std::memcpy(block, input, 8);
    if (context->direction == HV_ENCRYPT)
        des_encrypt(&context->algState.des[0], block);
    else if (context->direction == HV_DECRYPT)
        des_decrypt(&context->algState.des[0], block);
    else
        return HV_BAD_ARGUMENT;
    std::memcpy(output, block, 8);
    *outputLength = 8;
    return HV_SUCCESS;
}

void hvDes3Free(tag_CryptoContext* context) {
    for (libapdu::tagDesContext& schedule : context->algState.des) libapdu::des_finalize(&schedule);
}

}  // namespace

extern "C" std::uint32_t hvCryptoAlgDES3(tag_CryptoContext* context, std::int32_t direction,
                                         const void* key, std::int32_t keyLength) {
    if (!context) return HV_BAD_ARGUMENT;
    // Set before the checks so that hvCryptoFree can release a context whose set-up failed.
    context->freeHook = hvDes3Free;
    if (!key || (keyLength != 16 && keyLength != 24) ||
        (direction != HV_ENCRYPT && direction != HV_DECRYPT))
        return HV_BAD_ARGUMENT;
    context->algorithm = hvCryptoAlgDES3;
    context->perform = hvDes3Perform;
    context->direction = static_cast<std::uint32_t>(direction);
    context->blockLength = 8;
    context->digestLength = 0;
    context->keyLength = keyLength;
    context->pos = 0;
    const unsigned char* k = static_cast<const unsigned char*>(key);
    libapdu::tagDesContext* schedules = context->algState.des;
    libapdu::des_initialize(k, &schedules[0]);
    libapdu::des_initialize(k + 8, &schedules[1]);
    // Keying option 2 (16 bytes) reuses K1 as K3.
    if (keyLength == 24)
        libapdu::des_initialize(k + 16, &schedules[2]);
    else
        schedules[2] = schedules[0];
    return HV_SUCCESS;
}

extern "C" std::uint32_t hvCryptoAlgDES3_Lite(tag_CryptoContext* context, std::int32_t direction,
                                              const void* key, std::int32_t keyLength) {
    const std::uint32_t status = hvCryptoAlgDES3(context, direction, key, keyLength);
    if (status != HV_SUCCESS) return status;
    context->algorithm = hvCryptoAlgDES3_Lite;
    context->perform = hvDesPerform;
    return HV_SUCCESS;
}
