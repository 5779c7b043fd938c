// PKCS#5, ISO/IEC 9797-1 method 2 and zero padding of the last block.
#include "hv_padding.h"

#include <cstring>

#include "hv_crypto.h"

namespace hv_detail {

bool padPKCS5(unsigned char* block, std::int32_t pos, std::int32_t length) {
    // Fills the block with n copies of n; for example, pos 5 in an 8-byte block gives 03 03 03.
    const std::int32_t n = length - pos;
    std::memset(block + pos, n, static_cast<std::size_t>(n));
    return true;
}

bool padISO(unsigned char* block, std::int32_t pos, std::int32_t length) {
    // block[pos] is written, so pos must be below length.
    block[pos] = 0x80;
    std::memset(block + pos + 1, 0, static_cast<std::size_t>(length - pos - 1));
    return true;
}

bool padANSI(unsigned char* block, std::int32_t pos, std::int32_t length) {
    // With no bytes pending, zero padding has nothing to fill, so no block is enciphered.
    if (pos == 0) return false;
    std::memset(block + pos, 0, static_cast<std::size_t>(length - pos));
    return true;
}

std::uint32_t unpadPKCS5(const unsigned char* block, std::int32_t length, std::int32_t* kept) {
    // The last byte gives the pad count. For example, an 8-byte block ending 04 04 04 04 keeps 4
    // bytes; a count of 0 or above length fails.
    const std::int32_t n = block[length - 1];
    if (n < 1 || n > length) return HV_BAD_PADDING;
    for (std::int32_t i = length - n; i < length; ++i)
        if (block[i] != n) return HV_BAD_PADDING;
    *kept = length - n;
    return HV_SUCCESS;
}

std::uint32_t unpadISO(const unsigned char* block, std::int32_t length, std::int32_t* kept) {
    std::int32_t i = length - 1;
    while (i >= 0 && block[i] == 0) --i;
    if (i < 0 || block[i] != 0x80) return HV_BAD_PADDING;
    *kept = i;
    return HV_SUCCESS;
}

}  // namespace hv_detail
