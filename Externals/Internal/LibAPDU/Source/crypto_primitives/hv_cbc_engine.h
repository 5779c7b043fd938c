// The CBC engine behind the CBC, ECB and MAC calls (private to the crypto API). The context
// must hold a block cipher; the callers check that and the arguments.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hv_crypto.h"

namespace hv_detail {

bool isBlockCipher(const tag_CryptoContext* context);
bool isPaddingMode(std::int32_t mode);

// One encryption or decryption step over the input. With a null output the bytes are
// counted, not written. A final step pads or unpads with the mode. `written` receives the
// count of output bytes, also when the step fails part-way.
std::uint32_t cbcEncrypt(tag_CryptoContext* context, const unsigned char* input,
                         std::int32_t length, unsigned char* output, std::int32_t* written,
                         bool final, std::int32_t mode);
std::uint32_t cbcDecrypt(tag_CryptoContext* context, const unsigned char* input,
                         std::int32_t length, unsigned char* output, std::int32_t* written,
                         bool final, std::int32_t mode);

// Runs of whole blocks chained inside the cipher, for the ciphers that have such a routine
// (the triple-DES algorithms, hv_des3.cpp); the others go block by block. The routine
// enciphers or deciphers `blocks` blocks in the context's direction and chains them through
// context->chain, with the results of the block-by-block steps. Encryption may pass a null
// output.
bool hasWholeBlockCbc(const tag_CryptoContext* context);
void wholeBlockCbc(tag_CryptoContext* context, const unsigned char* input, unsigned char* output,
                   std::size_t blocks);

// Length queries; the context is left as it was. The final decryption query with padding
// runs the decryption on trial and restores the context afterwards.
std::uint32_t cbcEncryptLen(const tag_CryptoContext* context, std::int32_t length, bool final,
                            std::int32_t mode, std::int32_t* outputLength);
std::uint32_t cbcDecryptLen(tag_CryptoContext* context, const unsigned char* input,
                            std::int32_t length, bool final, std::int32_t mode,
                            std::int32_t* outputLength);

}  // namespace hv_detail
