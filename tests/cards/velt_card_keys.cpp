/*
 * Computes a Velt card's key values with OpenSSL: a 24-byte key from the PIN alone built from two
 * MD5 digests, a 24-byte key from PIN and salt through PKCS#12, and the challenge response as a
 * triple-DES encryption under a key.
 */
#include "cards/velt_card_keys.h"

#include <openssl/evp.h>
#include <openssl/pkcs12.h>

#include <stdexcept>

#include "cards/sm_card_crypto.h"

namespace simcards {

using libapdu::bytes;
using libapdu::u8;

namespace {

const int ITERATIONS = 999;
const std::size_t KEY_LENGTH = 24;
const std::size_t SALT_LENGTH = 20;
const std::size_t BITS_PER_KEY_BYTE = 7;

// Hashes the prefix byte followed by the PIN; the digest is trimmed to the length MD5 reports, and
// the input copy is cleansed.
bytes md5Of(u8 prefix, const bytes& pin) {
    bytes input{prefix};
    input.insert(input.end(), pin.begin(), pin.end());
    bytes digest(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    const int done =
        EVP_Digest(input.data(), input.size(), digest.data(), &length, EVP_md5(), nullptr);
    cleanse(input);
    if (done != 1) throw std::runtime_error("card: MD5 failed");
    digest.resize(length);
    return digest;
}

}  // namespace

bytes veltPinKey(const bytes& pin) {
    bytes stream = md5Of(0x00, pin);
    bytes second = md5Of(0x01, pin);
    stream.insert(stream.end(), second.begin(), second.end());
    cleanse(second);
    bytes key(KEY_LENGTH, 0);
    // The 32-byte stream supplies 7 bits to each key byte, taken from the least significant bit
    // upward, and bit 7 stays 0. For example, byte 1 takes bit 7 of stream[0] and bits 0 to 5 of
    // stream[1]. All 24 bytes use 168 bits, only 21 bytes of the stream.
    for (std::size_t j = 0; j < KEY_LENGTH; ++j) {
        for (std::size_t b = 0; b < BITS_PER_KEY_BYTE; ++b) {
            const std::size_t bit = BITS_PER_KEY_BYTE * j + b;
            if ((stream[bit / 8] >> (bit % 8)) & 1) key[j] = static_cast<u8>(key[j] | 1u << b);
        }
    }
    cleanse(stream);
    return key;
}

bytes veltSaltKey(const bytes& pin, const bytes& salt, int diversifier) {
    if (salt.size() != SALT_LENGTH) throw std::invalid_argument("card: the salt is 20 bytes");
    bytes password;
    // Writes each PIN byte behind a 00 and adds a 00 00 terminator; the PIN bytes 31 32 become 00
    // 31 00 32 00 00.
    for (u8 b : pin) {
        password.push_back(0x00);
        password.push_back(b);
    }
    password.push_back(0x00);
    password.push_back(0x00);
    // The salt is copied because the PKCS#12 call takes a non-const pointer.
    bytes saltCopy = salt;
    bytes key(KEY_LENGTH);
    const int done = PKCS12_key_gen_uni(password.data(), static_cast<int>(password.size()),
                                        saltCopy.data(), static_cast<int>(saltCopy.size()),
                                        diversifier, ITERATIONS, static_cast<int>(key.size()),
                                        key.data(), EVP_sha1());
    cleanse(password);
    if (done != 1) throw std::runtime_error("card: PKCS#12 key derivation failed");
    return key;
}

bytes veltResponse(const bytes& key, const bytes& challenge) {
    return tdesCbcEncrypt(key, {}, challenge);
}

}  // namespace simcards
