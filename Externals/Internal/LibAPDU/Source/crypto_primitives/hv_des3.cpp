// The triple-DES algorithms of the API: full TDEA per block, or single DES under K1 per block
// for the retail MAC; each block in one pass of the cipher, and runs of whole CBC blocks
// chained inside it.
#include <cstring>

#include "des_passes.h"
#include "hv_cbc_engine.h"
#include "hv_crypto.h"

namespace {

using libapdu::des_decrypt;
using libapdu::des_encrypt;

// Every block function takes exactly one 8-byte block and needs all three pointers to be non-null.
bool blockArgumentsValid(const void* input, std::int32_t inputLength, const void* output,
                         const std::int32_t* outputLength) {
    return input && output && outputLength && inputLength == 8;
}

// Runs one block through E_K3(D_K2(E_K1)) or its inverse with the des_passes.h functions, which
// permute the block only once. The input is copied into a local block first, so output may be the
// same buffer as input.
std::uint32_t hvDes3Perform(tag_CryptoContext* context, const void* input, std::int32_t inputLength,
                            void* output, std::int32_t* outputLength) {
    if (!blockArgumentsValid(input, inputLength, output, outputLength)) return HV_BAD_ARGUMENT;
    const libapdu::tagDesContext* k = context->algState.des;
    unsigned char block[8];
    std::memcpy(block, input, 8);
    if (context->direction == HV_ENCRYPT) {
        libapdu::tdea_encrypt(k, block);
    } else if (context->direction == HV_DECRYPT) {
        libapdu::tdea_decrypt(k, block);
    } else {
        return HV_BAD_ARGUMENT;
    }
    std::memcpy(output, block, 8);
    *outputLength = 8;
    return HV_SUCCESS;
}

// Uses single DES under K1 only, for the Lite algorithm. CBC over this function chains under K1,
// while K2 and K3 stay in the schedules for the MAC's last step.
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

// Both algorithms register this hook. With a 16-byte key, schedules[2] is a copy of schedules[0],
// so all three schedules are finalised.
void hvDes3Free(tag_CryptoContext* context) {
    for (libapdu::tagDesContext& schedule : context->algState.des) libapdu::des_finalize(&schedule);
}

}  // namespace

namespace hv_detail {

// The two perform functions are recognised by their address. Any other cipher makes the engine go
// block by block.
bool hasWholeBlockCbc(const tag_CryptoContext* context) {
    return (context->perform == hvDes3Perform || context->perform == hvDesPerform) &&
           (context->direction == HV_ENCRYPT || context->direction == HV_DECRYPT);
}

void wholeBlockCbc(tag_CryptoContext* context, const unsigned char* input, unsigned char* output,
                   std::size_t blocks) {
    // With triple false, the pass functions use schedules[0] alone, which matches hvDesPerform.
    const bool triple = context->perform == hvDes3Perform;
    if (context->direction == HV_ENCRYPT)
        libapdu::des_cbc_encrypt_blocks(context->algState.des, triple, context->chain, input,
                                        output, blocks);
    else
        libapdu::des_cbc_decrypt_blocks(context->algState.des, triple, context->chain, input,
                                        output, blocks);
}

}  // namespace hv_detail

extern "C" std::uint32_t hvCryptoAlgDES3(tag_CryptoContext* context, std::int32_t direction,
                                         const void* key, std::int32_t keyLength) {
    if (!context) return HV_BAD_ARGUMENT;
    // Set before the checks so that hvCryptoFree can release a context whose set-up failed.
    context->freeHook = hvDes3Free;
    // On failure only freeHook has changed; perform, blockLength and the other fields keep
    // whatever the context already held.
    if (!key || (keyLength != 16 && keyLength != 24) ||
        (direction != HV_ENCRYPT && direction != HV_DECRYPT))
        return HV_BAD_ARGUMENT;
    context->algorithm = hvCryptoAlgDES3;
    context->perform = hvDes3Perform;
    context->direction = static_cast<std::uint32_t>(direction);
    // isBlockCipher accepts the context only with blockLength 8 and digestLength 0 set here.
    context->blockLength = 8;
    context->digestLength = 0;
    context->keyLength = keyLength;
    context->pos = 0;
    const unsigned char* k = static_cast<const unsigned char*>(key);
    libapdu::tagDesContext* schedules = context->algState.des;
    // K1 comes from key bytes 0 to 7 and K2 from bytes 8 to 15. For a 24-byte key, K3 comes from
    // bytes 16 to 23.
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
    // Reuses the whole triple-DES set-up, so the key checks, the three schedules and the free hook
    // are the same. Only the algorithm identity and the per-block function change.
    const std::uint32_t status = hvCryptoAlgDES3(context, direction, key, keyLength);
    if (status != HV_SUCCESS) return status;
    context->algorithm = hvCryptoAlgDES3_Lite;
    context->perform = hvDesPerform;
    return HV_SUCCESS;
}
