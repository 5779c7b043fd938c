// One-shot digests through the crypto API (private to the key-derivation functions).
#pragma once

#include <initializer_list>
#include <utility>

#include "crypto_context.h"

namespace libapdu {

typedef std::pair<const unsigned char*, unsigned long long> DigestPart;

// The digest of the parts in order into `output` (16 bytes for MD5, 20 for SHA-1). A part
// without bytes is refused by the API and so adds nothing.
void digestOf(hvCryptoAlgorithm algorithm, std::initializer_list<DigestPart> parts,
              unsigned char* output);

}  // namespace libapdu
