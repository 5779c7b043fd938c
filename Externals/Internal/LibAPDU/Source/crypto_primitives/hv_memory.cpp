// Allocation and release that wipe what they free, and the release of a context.
#include <openssl/crypto.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "hv_crypto.h"

namespace {

// The length is kept in front of the block so that hvFreeMemory knows how much to wipe; the
// header is a full alignment unit so that the caller's bytes stay suitably aligned.
constexpr std::size_t HEADER = alignof(std::max_align_t);
static_assert(HEADER >= sizeof(std::int32_t), "the header must hold the length");

}  // namespace

void* hvAllocateMemory(std::int32_t length) {
    if (length <= 0) return nullptr;
    unsigned char* base =
        static_cast<unsigned char*>(std::malloc(HEADER + static_cast<std::size_t>(length)));
    if (!base) return nullptr;
    std::memcpy(base, &length, sizeof length);
    return base + HEADER;
}

void hvFreeMemory(void* memory) {
    if (!memory) return;
    unsigned char* base = static_cast<unsigned char*>(memory) - HEADER;
    std::int32_t length = 0;
    std::memcpy(&length, base, sizeof length);
    OPENSSL_cleanse(memory, static_cast<std::size_t>(length));
    std::free(base);
}

extern "C" std::uint32_t hvZeroMemory(void* memory, std::int32_t length) {
    if (length < 0 || (!memory && length != 0)) return HV_BAD_ARGUMENT;
    if (length != 0) OPENSSL_cleanse(memory, static_cast<std::size_t>(length));
    return HV_SUCCESS;
}

extern "C" std::uint32_t hvCryptoFree(tag_CryptoContext* context) {
    if (!context) return HV_BAD_ARGUMENT;
    if (context->freeHook) context->freeHook(context);
    // Erases keys, schedules, chaining values and digest states in one go.
    OPENSSL_cleanse(context, sizeof *context);
    return HV_SUCCESS;
}
