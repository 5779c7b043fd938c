// PIN-to-key derivations and the MD5 chains.
#include <openssl/crypto.h>

#include "crypto_digest.h"
#include "crypto_sm.h"

namespace libapdu {
namespace {

// Null data with a length would be read out of nothing; treated like a wrong length.
bool inputUsable(const u8* data, unsigned long long length) {
    // A length over INT32_MAX fails. Null data passes only with length 0, so an empty PIN is
    // allowed.
    return fitsApi(length) && (data || length == 0);
}

void pkcs12Sha1Key(std::int32_t id, const u8* pin, unsigned long long pinLength, const u8* salt,
                   unsigned long long saltLength, u8* output, unsigned long long outputLength) {
    // Any failed check returns before output is written.
    if (saltLength != 20 || outputLength != 24 || !salt || !output || !inputUsable(pin, pinLength))
        return;
    u8 key[24];
    const std::uint32_t status =
        hvCryptoPbePkcs12(hvCryptoAlgSHA1, pin, apiLength(pinLength), salt, 20, 999,
                          static_cast<std::uint8_t>(id & 0xFF), key, sizeof key);
    // The key is copied only on success and wiped either way.
    if (status == HV_SUCCESS) std::memcpy(output, key, sizeof key);
    OPENSSL_cleanse(key, sizeof key);
}

}  // namespace

void crypto_halvik_md5_24(const u8* pin, unsigned long long pinLength, const u8*,
                          unsigned long long, u8* output, unsigned long long outputLength) {
    // The second input pair is never read.
    if (outputLength != 24 || !output || !inputUsable(pin, pinLength)) return;
    const u8 zero = 0x00;
    const u8 one = 0x01;
    u8 h[32];
    digestOf(hvCryptoAlgMD5, {{&zero, 1}, {pin, pinLength}}, h);
    // The second digest fills h[16..31] behind the first.
    digestOf(hvCryptoAlgMD5, {{&one, 1}, {pin, pinLength}}, h + 16);
    // H1 || H2 read as a bit stream, least significant bit of each byte first; every key
    // byte takes the next seven bits and leaves its top (parity) bit clear.
    for (unsigned j = 0; j < 24; ++j) {
        // For example, j = 1 gives bit 7: pair = h[0] | h[1] << 8, and shifting right by 7 keeps
        // the top bit of h[0] plus the low six bits of h[1]. The last key byte, j = 23, starts at
        // bit 161, so the highest index read is h[21] and 21 of the 32 bytes are used.
        const unsigned bit = 7 * j;
        const unsigned pair = h[bit / 8] | (static_cast<unsigned>(h[bit / 8 + 1]) << 8);
        output[j] = static_cast<u8>((pair >> (bit % 8)) & 0x7F);
    }
    OPENSSL_cleanse(h, sizeof h);
}

void crypto_halvik_java_sha1(std::int32_t id, const u8* pin, unsigned long long pinLength,
                             const u8* salt, unsigned long long saltLength, u8* output,
                             unsigned long long outputLength) {
    // Shares one path with crypto_halvik_velt_sha1.
    pkcs12Sha1Key(id, pin, pinLength, salt, saltLength, output, outputLength);
}

void crypto_halvik_velt_sha1(std::int32_t id, const u8* pin, unsigned long long pinLength,
                             const u8* salt, unsigned long long saltLength, u8* output,
                             unsigned long long outputLength) {
    pkcs12Sha1Key(id, pin, pinLength, salt, saltLength, output, outputLength);
}

void crypto_halvik_md5_iterated(const u8* data, unsigned long long dataLength, u8* output,
                                unsigned long long outputLength, unsigned long long count) {
    // A count of 0 returns early, so output keeps its old bytes.
    if (outputLength != 16 || !output || count == 0 || !inputUsable(data, dataLength)) return;
    u8 h[16];
    digestOf(hvCryptoAlgMD5, {{data, dataLength}}, h);
    // With count 3 there are three MD5s in all. Hashing h into itself works because the digest is
    // fed in before the result overwrites it.
    for (unsigned long long round = 1; round < count; ++round)
        digestOf(hvCryptoAlgMD5, {{h, sizeof h}}, h);
    // Output is written only once, after every round.
    std::memcpy(output, h, sizeof h);
    OPENSSL_cleanse(h, sizeof h);
}

void crypto_halvik_md5_32(const u8* data, unsigned long long dataLength, const u8*,
                          unsigned long long, u8* output, unsigned long long outputLength) {
    if (outputLength != 32 || !output || !inputUsable(data, dataLength)) return;
    // The first digest goes straight into output[0..15], and the second MD5 then reads those bytes
    // back.
    digestOf(hvCryptoAlgMD5, {{data, dataLength}}, output);
    digestOf(hvCryptoAlgMD5, {{output, 16}}, output + 16);
}

}  // namespace libapdu
