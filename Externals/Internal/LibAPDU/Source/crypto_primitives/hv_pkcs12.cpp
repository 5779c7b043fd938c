// PKCS#12 key derivation (RFC 7292, appendix B.2) over the API's digests.
#include <algorithm>
#include <climits>
#include <cstring>

#include "hv_crypto.h"

namespace {

// RFC 7292 fixes the block size v at 64 bytes for both digests used here.
constexpr std::int32_t V = 64;

// Rounds up to a multiple of V in 64 bits: 20 gives 64, 65 gives 128 and 0 stays 0.
std::int64_t roundUpToBlocks(std::int32_t length) {
    return (static_cast<std::int64_t>(length) + V - 1) / V * V;
}

// `source` repeated into `target` up to `length` bytes.
void repeatInto(unsigned char* target, std::int64_t length, const unsigned char* source,
                std::int32_t sourceLength) {
    // When length is 0 the loop never runs, so an empty source is never indexed.
    for (std::int64_t i = 0; i < length; ++i) target[i] = source[i % sourceLength];
}

// A = H^iterations(D || I), left in `a`.
std::uint32_t hashRounds(tag_CryptoContext* context, hvCryptoAlgorithm hash, const unsigned char* d,
                         const unsigned char* i, std::int32_t iLength, std::int32_t iterations,
                         unsigned char* a) {
    std::int32_t u = 0;
    std::uint32_t status = hvCryptoHashInit(context, hash);
    // The first round hashes D || I; each later round rehashes the previous u-byte digest,
    // reinitialising the context every time.
    if (status == HV_SUCCESS) status = hvCryptoHashUpdate(context, d, V);
    if (status == HV_SUCCESS) status = hvCryptoHashUpdate(context, i, iLength);
    if (status == HV_SUCCESS) status = hvCryptoHashResult(context, a, &u);
    for (std::int32_t round = 1; round < iterations && status == HV_SUCCESS; ++round) {
        status = hvCryptoHashInit(context, hash);
        if (status == HV_SUCCESS) status = hvCryptoHashUpdate(context, a, u);
        if (status == HV_SUCCESS) status = hvCryptoHashResult(context, a, &u);
    }
    return status;
}

// Every 64-byte block of I becomes (block + B + 1) mod 2^512, all big-endian.
void adjustI(unsigned char* i, std::int32_t iLength, const unsigned char* b) {
    // For each block, carry starts at 1 to supply the +1. The final carry out of a block is
    // dropped, which gives the mod 2^512 result.
    for (std::int32_t start = 0; start < iLength; start += V) {
        unsigned carry = 1;
        for (std::int32_t k = V - 1; k >= 0; --k) {
            // At most 1 + 255 + 255 = 511, so the unsigned carry never overflows.
            carry += static_cast<unsigned>(i[start + k]) + b[k];
            i[start + k] = static_cast<unsigned char>(carry);
            carry >>= 8;
        }
    }
}

}  // namespace

extern "C" std::uint32_t hvCryptoPbePkcs12_Raw(hvCryptoAlgorithm hash, const void* password,
                                               std::int32_t passwordLength, const void* salt,
                                               std::int32_t saltLength, std::int32_t iterations,
                                               std::uint8_t id, void* output,
                                               std::int32_t outputLength) {
    if (!hash || passwordLength < 0 || saltLength < 0 || outputLength < 0 || iterations < 1 ||
        (passwordLength != 0 && !password) || (saltLength != 0 && !salt) ||
        (outputLength != 0 && !output))
        return HV_BAD_ARGUMENT;

    tag_CryptoContext context;
    // Zeroing first means hvCryptoFree sees a null freeHook and defined fields even when init
    // fails.
    std::memset(&context, 0, sizeof context);
    // This init only learns u; hashRounds initialises the context again for every round.
    std::uint32_t status = hvCryptoHashInit(&context, hash);
    const std::int32_t u = context.digestLength;
    // A digest longer than V would not fit in a.
    if (status != HV_SUCCESS || u <= 0 || u > V) {
        hvCryptoFree(&context);
        return status != HV_SUCCESS ? status : HV_BAD_ARGUMENT;
    }

    const std::int64_t sLength = roundUpToBlocks(saltLength);
    const std::int64_t pLength = roundUpToBlocks(passwordLength);
    if (sLength + pLength == 0 || sLength + pLength > INT32_MAX) {
        hvCryptoFree(&context);
        return HV_BAD_ARGUMENT;
    }
    const std::int32_t iLength = static_cast<std::int32_t>(sLength + pLength);
    unsigned char* i = static_cast<unsigned char*>(hvAllocateMemory(iLength));
    if (!i) {
        hvCryptoFree(&context);
        return HV_OUT_OF_MEMORY;
    }
    // For example, an 8-byte salt is repeated 8 times to fill 64 bytes.
    repeatInto(i, sLength, static_cast<const unsigned char*>(salt), saltLength);
    repeatInto(i + sLength, pLength, static_cast<const unsigned char*>(password), passwordLength);

    unsigned char d[V];
    // D is V copies of id; RFC 7292 uses 1 for keys, 2 for IVs and 3 for MAC keys.
    std::memset(d, id, sizeof d);
    unsigned char a[V];
    unsigned char b[V];
    unsigned char* out = static_cast<unsigned char*>(output);
    std::int32_t remaining = outputLength;
    while (remaining > 0) {
        status = hashRounds(&context, hash, d, i, iLength, iterations, a);
        if (status != HV_SUCCESS) break;
        // Each pass yields up to u bytes. For a 24-byte output with SHA-1, the first pass gives 20
        // bytes and the second 4.
        const std::int32_t n = std::min(u, remaining);
        std::memcpy(out, a, static_cast<std::size_t>(n));
        out += n;
        remaining -= n;
        if (remaining == 0) break;
        // B is A repeated to V bytes; a 20-byte SHA-1 digest becomes three copies plus 4 bytes.
        repeatInto(b, V, a, u);
        adjustI(i, iLength, b);
    }

    // Clears derived key material from the stack before returning.
    hvZeroMemory(a, V);
    hvZeroMemory(b, V);
    hvCryptoFree(&context);
    hvFreeMemory(i);
    return status;
}

extern "C" std::uint32_t hvCryptoPbePkcs12(hvCryptoAlgorithm hash, const void* password,
                                           std::int32_t passwordLength, const void* salt,
                                           std::int32_t saltLength, std::int32_t iterations,
                                           std::uint8_t id, void* output,
                                           std::int32_t outputLength) {
    // The bound keeps 2 * (passwordLength + 1) within int32.
    if (passwordLength < 0 || (passwordLength != 0 && !password) ||
        passwordLength > INT32_MAX / 2 - 1)
        return HV_BAD_ARGUMENT;
    // Each byte b becomes 00 b, and 00 00 ends the formatted password.
    const std::int32_t formattedLength = 2 * (passwordLength + 1);
    unsigned char* formatted = static_cast<unsigned char*>(hvAllocateMemory(formattedLength));
    if (!formatted) return HV_OUT_OF_MEMORY;
    const unsigned char* pw = static_cast<const unsigned char*>(password);
    // Each byte becomes a big-endian 16-bit unit with a zero high byte; no character conversion is
    // done.
    for (std::int32_t k = 0; k < passwordLength; ++k) {
        formatted[2 * k] = 0;
        formatted[2 * k + 1] = pw[k];
    }
    // The terminating 00 00 is part of the input that gets hashed.
    formatted[formattedLength - 2] = 0;
    formatted[formattedLength - 1] = 0;
    const std::uint32_t status = hvCryptoPbePkcs12_Raw(
        hash, formatted, formattedLength, salt, saltLength, iterations, id, output, outputLength);
    hvFreeMemory(formatted);
    return status;
}
