// MD5 message digest (RFC 1321) in the RFC's reference interface.
#pragma once

#include <cstdint>

namespace libapdu {

struct MD5_CTX {
    std::uint32_t state[4];    // chaining values A, B, C, D
    std::uint32_t count[2];    // message length in bits modulo 2^64, low word first
    unsigned char buffer[64];  // input not yet compressed
};

void MD5Init(MD5_CTX* context);
void MD5Update(MD5_CTX* context, const unsigned char* input, std::uint32_t inputLen);
// Writes the 16-byte digest and overwrites the whole context with zeros; the context must be
// initialised again before further use.
void MD5Final(unsigned char digest[16], MD5_CTX* context);

}  // namespace libapdu
