// DES block cipher (FIPS 46-3) and its DES-X variant with one whitening key.
//
// Blocks and keys are 8-byte arrays; byte 0 carries the most significant eight bits of the
// 64-bit quantity, for plain text, cipher text and key alike.
#pragma once

#include <cstdint>

namespace libapdu {

// Key schedule of one DES key: the 16 round subkeys, subkey 1 first. Each subkey is kept as
// two 32-bit words laid out for the table-driven round function (S-boxes 1, 3, 5, 7 in the
// first word, 2, 4, 6, 8 in the second); the layout is private to the cipher.
struct tagDesContext {
    std::uint32_t subkeys[16][2];
};

struct tagDesxContext {
    tagDesContext des;
    unsigned char whitening[8];
};

// The parity bit of every key byte is ignored, neither checked nor corrected; weak keys are
// accepted like any other.
void des_initialize(const unsigned char key[8], tagDesContext* context);
void des_encrypt(const tagDesContext* context, unsigned char block[8]);
void des_decrypt(const tagDesContext* context, unsigned char block[8]);
void des_finalize(tagDesContext* context);

// Key bytes 0-7 are the DES key, bytes 8-15 the whitening key applied before and after.
void desx_initialize(const unsigned char key[16], tagDesxContext* context);
void desx_encrypt(const tagDesxContext* context, unsigned char block[8]);
void desx_decrypt(const tagDesxContext* context, unsigned char block[8]);
void desx_finalize(tagDesxContext* context);

}  // namespace libapdu
