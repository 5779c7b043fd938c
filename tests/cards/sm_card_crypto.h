// The cryptography the simulated cards' secure-messaging channels run on their side, all of
// it from OpenSSL so that the cards share no code with the library they talk to.
#pragma once

#include "libapdu.h"

namespace simcards {

// Triple-DES CBC without padding: a 16-byte key is two-key (K1 K2 K1), a 24-byte key
// three-key. The data must fill whole blocks; an empty IV stands for eight zero bytes.
// Any misuse throws std::invalid_argument, since a simulated card must not hide a fault.
libapdu::bytes tdesCbcEncrypt(const libapdu::bytes& key, const libapdu::bytes& iv,
                              const libapdu::bytes& data);
libapdu::bytes tdesCbcDecrypt(const libapdu::bytes& key, const libapdu::bytes& iv,
                              const libapdu::bytes& data);

// ISO/IEC 9797-1 padding method 2: 80, then zeros up to the next multiple of eight.
libapdu::bytes padMethod2(const libapdu::bytes& data);
// Removes that padding; false for data that does not end in it.
bool unpadMethod2(const libapdu::bytes& padded, libapdu::bytes& plain);
// Zeros up to the next multiple of eight; nothing when the data fills whole blocks.
libapdu::bytes padZeros(const libapdu::bytes& data);

// ISO/IEC 9797-1 MAC algorithm 1 over triple DES with padding method 2: the last block of
// the CBC encryption under a zero IV.
libapdu::bytes tdesCbcMac(const libapdu::bytes& key, const libapdu::bytes& data);
// ISO/IEC 9797-1 MAC algorithm 3 (retail MAC) over data that already fills whole blocks:
// single DES CBC under K1, then the last block deciphered under K2 and enciphered under K3
// (K1 again for a 16-byte key).
libapdu::bytes retailMac(const libapdu::bytes& key, const libapdu::bytes& blocks);

// Digests of the whole data.
libapdu::bytes sha1(const libapdu::bytes& data);
libapdu::bytes md5(const libapdu::bytes& data);

libapdu::bytes randomBytes(std::size_t n);
// Overwrites and empties a secret of the card.
void cleanse(libapdu::bytes& secret);
// Whether two MACs are equal, in time that does not depend on where they differ.
bool sameMac(const libapdu::bytes& a, const libapdu::bytes& b);

}  // namespace simcards
