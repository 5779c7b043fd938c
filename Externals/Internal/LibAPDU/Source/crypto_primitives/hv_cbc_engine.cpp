// CBC encryption and decryption, byte by byte into the context's block buffer and one call of
// the block function per block, so that steps of any sizes chain exactly as one call would.
#include "hv_cbc_engine.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "hv_padding.h"

namespace hv_detail {
namespace {

// Every count this call could report must fit the API's signed 32-bit lengths.
bool countsFit(const tag_CryptoContext* context, std::int32_t length) {
    return static_cast<std::int64_t>(context->pos) + length + context->blockLength <= INT32_MAX;
}

std::uint32_t encipherBlock(tag_CryptoContext* context) {
    std::int32_t produced = 0;
    return context->perform(context, context->block, context->blockLength, context->chain,
                            &produced);
}

}  // namespace

bool isBlockCipher(const tag_CryptoContext* context) {
    return context->perform && context->digestLength == 0 && context->blockLength > 0 &&
           context->blockLength <= 64 && context->pos >= 0 && context->pos <= context->blockLength;
}

bool isPaddingMode(std::int32_t mode) { return mode >= HV_PAD_NONE && mode <= HV_PAD_ZEROS; }

std::uint32_t cbcEncrypt(tag_CryptoContext* context, const unsigned char* input,
                         std::int32_t length, unsigned char* output, std::int32_t* written,
                         bool final, std::int32_t mode) {
    *written = 0;
    if (!countsFit(context, length) || (final && !isPaddingMode(mode))) return HV_BAD_ARGUMENT;
    const std::int32_t b = context->blockLength;
    // A held-back block only exists while decrypting.
    if (context->pos == b) return HV_BAD_ARGUMENT;
    std::int32_t count = 0;
    // Enciphers the full pending block into the chaining value, which is the cipher block
    // that goes out.
    auto emitBlock = [&]() -> std::uint32_t {
        context->pos = 0;
        const std::uint32_t status = encipherBlock(context);
        if (status != HV_SUCCESS) return status;
        if (output) std::memcpy(output + count, context->chain, static_cast<std::size_t>(b));
        count += b;
        return HV_SUCCESS;
    };
    const bool whole = hasWholeBlockCbc(context);
    while (length > 0) {
        if (whole && context->pos == 0 && length >= b) {
            const std::int32_t run = length / b * b;
            wholeBlockCbc(context, input, output ? output + count : nullptr,
                          static_cast<std::size_t>(run / b));
            input += run;
            length -= run;
            count += run;
            continue;
        }
        const std::int32_t n = std::min(b - context->pos, length);
        for (std::int32_t i = 0; i < n; ++i)
            context->block[context->pos + i] = input[i] ^ context->chain[context->pos + i];
        context->pos += n;
        input += n;
        length -= n;
        if (context->pos == b) {
            const std::uint32_t status = emitBlock();
            if (status != HV_SUCCESS) {
                *written = count;
                return status;
            }
        }
    }
    if (final) {
        bool encipher = false;
        if (mode == HV_PAD_NONE) {
            if (context->pos != 0) {
                *written = count;
                return HV_NOT_WHOLE_BLOCKS;
            }
        } else {
            const std::int32_t pos = context->pos;
            if (mode == HV_PAD_PKCS5)
                encipher = padPKCS5(context->block, pos, b);
            else if (mode == HV_PAD_ISO9797_M2)
                encipher = padISO(context->block, pos, b);
            else
                encipher = padANSI(context->block, pos, b);
            // The filler bytes are chained like data bytes.
            if (encipher)
                for (std::int32_t i = pos; i < b; ++i) context->block[i] ^= context->chain[i];
        }
        if (encipher) {
            const std::uint32_t status = emitBlock();
            if (status != HV_SUCCESS) {
                *written = count;
                return status;
            }
        }
    }
    *written = count;
    return HV_SUCCESS;
}

std::uint32_t cbcDecrypt(tag_CryptoContext* context, const unsigned char* input,
                         std::int32_t length, unsigned char* output, std::int32_t* written,
                         bool final, std::int32_t mode) {
    *written = 0;
    if (!countsFit(context, length) || (final && !isPaddingMode(mode))) return HV_BAD_ARGUMENT;
    if (final && mode == HV_PAD_ZEROS) return HV_BAD_ARGUMENT;
    const std::int32_t b = context->blockLength;
    std::int32_t count = 0;
    unsigned char plain[64];
    const bool whole = hasWholeBlockCbc(context);
    while (length > 0) {
        // The deciphered block held back by the previous step goes out once more data
        // proves that it is not the last one.
        if (context->pos == b) {
            if (output) std::memcpy(output + count, context->block, static_cast<std::size_t>(b));
            count += b;
            context->pos = 0;
        }
        if (whole && context->pos == 0 && length >= b) {
            // All whole blocks but the last go out; the last is deciphered into the held
            // block. Without an output (the final length query) only the last one is needed.
            const std::int32_t run = (length / b - 1) * b;
            if (run > 0) {
                if (output)
                    wholeBlockCbc(context, input, output + count, static_cast<std::size_t>(run / b));
                else
                    std::memcpy(context->chain, input + run - b, static_cast<std::size_t>(b));
                input += run;
                length -= run;
                count += run;
            }
            wholeBlockCbc(context, input, context->block, 1);
            context->pos = b;
            input += b;
            length -= b;
            continue;
        }
        const std::int32_t n = std::min(b - context->pos, length);
        std::memcpy(context->block + context->pos, input, static_cast<std::size_t>(n));
        context->pos += n;
        input += n;
        length -= n;
        if (context->pos == b) {
            std::int32_t produced = 0;
            const std::uint32_t status =
                context->perform(context, context->block, b, plain, &produced);
            if (status != HV_SUCCESS) {
                OPENSSL_cleanse(plain, sizeof plain);
                *written = count;
                return status;
            }
            for (std::int32_t i = 0; i < b; ++i) plain[i] ^= context->chain[i];
            std::memcpy(context->chain, context->block, static_cast<std::size_t>(b));
            std::memcpy(context->block, plain, static_cast<std::size_t>(b));
        }
    }
    OPENSSL_cleanse(plain, sizeof plain);
    if (final) {
        if (context->pos != b) {
            *written = count;
            return HV_NOT_WHOLE_BLOCKS;
        }
        std::int32_t kept = b;
        std::uint32_t status = HV_SUCCESS;
        if (mode == HV_PAD_PKCS5)
            status = unpadPKCS5(context->block, b, &kept);
        else if (mode == HV_PAD_ISO9797_M2)
            status = unpadISO(context->block, b, &kept);
        if (status != HV_SUCCESS) {
            *written = count;
            return status;
        }
        if (output) std::memcpy(output + count, context->block, static_cast<std::size_t>(kept));
        count += kept;
        context->pos = 0;
    }
    *written = count;
    return HV_SUCCESS;
}

std::uint32_t cbcEncryptLen(const tag_CryptoContext* context, std::int32_t length, bool final,
                            std::int32_t mode, std::int32_t* outputLength) {
    if (!countsFit(context, length) || (final && !isPaddingMode(mode))) return HV_BAD_ARGUMENT;
    const std::int32_t b = context->blockLength;
    const std::int32_t total = context->pos + length;
    if (!final) {
        *outputLength = total / b * b;
    } else if (mode == HV_PAD_NONE) {
        if (total % b != 0) return HV_NOT_WHOLE_BLOCKS;
        *outputLength = total;
    } else {
        // For zero padding over whole blocks this is one block more than will be written.
        *outputLength = (total + b) / b * b;
    }
    return HV_SUCCESS;
}

std::uint32_t cbcDecryptLen(tag_CryptoContext* context, const unsigned char* input,
                            std::int32_t length, bool final, std::int32_t mode,
                            std::int32_t* outputLength) {
    if (!countsFit(context, length) || (final && !isPaddingMode(mode))) return HV_BAD_ARGUMENT;
    const std::int32_t b = context->blockLength;
    const std::int32_t total = context->pos + length;
    if (!final) {
        *outputLength = total == 0 ? 0 : (total - 1) / b * b;
        return HV_SUCCESS;
    }
    if (mode == HV_PAD_NONE) {
        // Like the writing call, a final step with no block at all is refused.
        if (total == 0 || total % b != 0) return HV_NOT_WHOLE_BLOCKS;
        *outputLength = total;
        return HV_SUCCESS;
    }
    // The plain-text length behind padding is only known once the last block is deciphered:
    // run the final step without output, then put the context back.
    unsigned char block[64];
    unsigned char chain[64];
    std::memcpy(block, context->block, sizeof block);
    std::memcpy(chain, context->chain, sizeof chain);
    const std::int32_t pos = context->pos;
    const std::uint32_t status =
        cbcDecrypt(context, input, length, nullptr, outputLength, true, mode);
    std::memcpy(context->block, block, sizeof block);
    std::memcpy(context->chain, chain, sizeof chain);
    context->pos = pos;
    OPENSSL_cleanse(block, sizeof block);
    OPENSSL_cleanse(chain, sizeof chain);
    return status;
}

}  // namespace hv_detail
