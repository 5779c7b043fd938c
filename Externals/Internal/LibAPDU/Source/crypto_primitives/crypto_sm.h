// The facets' door to cryptography: PIN-to-key derivations, challenge responses, secure-
// messaging encryption, decryption and MACs, and random bytes. Keys of 24 bytes are three-key
// triple DES, keys of 16 bytes two-key triple DES (K3 = K1).
//
// The pointer-and-length functions check the lengths they fix and silently do nothing when one
// is wrong; their outputs are never partly filled.
#pragma once

#include <cstdint>

#include "libapdu.h"

namespace libapdu {

// 24-byte triple-DES key from MD5(00 || PIN) and MD5(01 || PIN), seven bits per key byte.
// The second input is not used. Output length must be 24.
void crypto_halvik_md5_24(const u8* pin, unsigned long long pinLength, const u8* second,
                          unsigned long long secondLength, u8* output,
                          unsigned long long outputLength);

// 24-byte key by PKCS#12 with SHA-1 and 999 iterations from the PIN and the card's 20-byte
// salt, with the low byte of `id` as the PKCS#12 ID byte. Output length must be 24.
void crypto_halvik_java_sha1(std::int32_t id, const u8* pin, unsigned long long pinLength,
                             const u8* salt, unsigned long long saltLength, u8* output,
                             unsigned long long outputLength);
void crypto_halvik_velt_sha1(std::int32_t id, const u8* pin, unsigned long long pinLength,
                             const u8* salt, unsigned long long saltLength, u8* output,
                             unsigned long long outputLength);

// ISO/IEC 9797-1 MAC algorithm 1 over three-key triple DES, zero padding only when the data
// does not fill whole blocks. Key 24 bytes, output 8.
void crypto_halvik_des3_mac(const u8* data, unsigned long long dataLength, const u8* key,
                            unsigned long long keyLength, u8* output,
                            unsigned long long outputLength);
// Two-key triple-DES encipherment of the first 8 data bytes. Key 16, output 8, data >= 8.
void crypto_halvik_des3cbc_enc(const u8* data, unsigned long long dataLength, const u8* key,
                               unsigned long long keyLength, u8* output,
                               unsigned long long outputLength);
// Three-key triple-DES encipherment of the first 8 data bytes. Key 24, output 8, data >= 8.
void crypto_halvik_des3_enc(const u8* data, unsigned long long dataLength, const u8* key,
                            unsigned long long keyLength, u8* output,
                            unsigned long long outputLength);
// MD5 applied `count` times (0 leaves the output as it was). Output 16.
void crypto_halvik_md5_iterated(const u8* data, unsigned long long dataLength, u8* output,
                                unsigned long long outputLength, unsigned long long count);
// MD5 of the data followed by MD5 of that digest. The second input is not used. Output 32.
void crypto_halvik_md5_32(const u8* data, unsigned long long dataLength, const u8* second,
                          unsigned long long secondLength, u8* output,
                          unsigned long long outputLength);

// The 16-byte challenge CBC-enciphered (zero vector, no padding) under two-key triple DES
// keyed by the first 16 bytes of SHA-1 of the data (the PIN). Data not empty, challenge 16,
// output 16.
void crypto_rozira_response(const u8* data, unsigned long long dataLength, const u8* challenge,
                            unsigned long long challengeLength, u8* output,
                            unsigned long long outputLength);

// Fills the buffer from the system's cryptographic random source; raises 0x6F00 when the
// source fails, so no key, nonce or exponent is ever left as zeros. A null buffer or a length
// of 0 writes nothing.
void crypto_random(u8* buffer, unsigned long long length);

// Triple-DES CBC with ISO/IEC 9797-1 padding method 2. The vector is 8 bytes, or empty for a
// zero vector. A key of neither 16 nor 24 bytes, or a vector of another length, leaves the
// output as it was.
void crypto_sm_enc(const bytes& key, const bytes& data, bytes& output, const bytes& iv);
void crypto_sm_enc_rozira(const bytes& key, const bytes& data, bytes& output, const bytes& iv);
// The inverse of crypto_sm_enc. Returns true when the data deciphered and its padding was
// found and removed; otherwise (wrong key or vector length, data empty or not whole blocks,
// bad padding) returns false and leaves the output as it was.
[[nodiscard]] bool crypto_sm_dec(const bytes& key, const bytes& data, bytes& output,
                                 const bytes& iv);

// The MAC is resized to 8 bytes first; a key of neither 16 nor 24 bytes leaves those bytes
// uncomputed. Zero initial vector.
// ISO/IEC 9797-1 MAC algorithm 1 over triple DES, padding method 2.
void crypto_sm_mac(const bytes& key, const bytes& data, bytes& mac);
// ISO/IEC 9797-1 MAC algorithm 3 (retail MAC), padding method 2.
void crypto_sm_mac_rozira(const bytes& key, const bytes& data, bytes& mac);
// ISO/IEC 9797-1 MAC algorithm 3, zero padding only when the data does not fill whole blocks.
void crypto_sm_mac_velt(const bytes& key, const bytes& data, bytes& mac);

}  // namespace libapdu
