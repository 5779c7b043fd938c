// DES passes chained without leaving the cipher's internal form (private to the crypto API).
//
// Between two DES passes the final permutation of one and the initial permutation of the next
// cancel, so triple DES permutes each block once and runs its 48 rounds on the two halves, and
// CBC chains on the halves as 32-bit words. The results are those of the single-pass
// functions of des.h called one after the other.
#pragma once

#include <cstddef>

#include "des.h"

namespace libapdu {

// E_K3(D_K2(E_K1(block))) and D_K1(E_K2(D_K3(block))) with schedules K1, K2, K3, in place.
void tdea_encrypt(const tagDesContext schedules[3], unsigned char block[8]);
void tdea_decrypt(const tagDesContext schedules[3], unsigned char block[8]);
// E_second(D_first(block)), in place: the last step of the retail MAC.
void des_decrypt_encrypt(const tagDesContext* first, const tagDesContext* second,
                         unsigned char block[8]);

// CBC over whole blocks, by triple DES with schedules[0..2] or by single DES with
// schedules[0]. `chain` holds the chaining value and receives the last cipher block.
// Encryption may pass a null output when only the chaining value is wanted (MACs). Input and
// output may be the same buffer.
void des_cbc_encrypt_blocks(const tagDesContext* schedules, bool triple, unsigned char chain[8],
                            const unsigned char* input, unsigned char* output, std::size_t blocks);
void des_cbc_decrypt_blocks(const tagDesContext* schedules, bool triple, unsigned char chain[8],
                            const unsigned char* input, unsigned char* output, std::size_t blocks);

}  // namespace libapdu
