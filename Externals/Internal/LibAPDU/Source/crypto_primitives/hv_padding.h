// Padding and unpadding of the last CBC block (private to the crypto API).
#pragma once

#include <cstdint>

namespace hv_detail {

// Fill block[pos .. length) with the mode's filler bytes; each returns whether a block is to be
// enciphered (false only for zero padding when nothing is pending).
bool padPKCS5(unsigned char* block, std::int32_t pos, std::int32_t length);
bool padISO(unsigned char* block, std::int32_t pos, std::int32_t length);
bool padANSI(unsigned char* block, std::int32_t pos, std::int32_t length);

// Check the padding of a deciphered last block; on success `kept` receives the number of
// data bytes in front of it. Failure is HV_BAD_PADDING.
std::uint32_t unpadPKCS5(const unsigned char* block, std::int32_t length, std::int32_t* kept);
std::uint32_t unpadISO(const unsigned char* block, std::int32_t length, std::int32_t* kept);

}  // namespace hv_detail
