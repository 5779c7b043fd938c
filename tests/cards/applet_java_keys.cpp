/*
 * Derives the 24-byte keys that stand for PINs on the simulated card, and the MAC a host must send
 * at login. A PIN key kept beside the user PIN comes from PKCS#12 key generation over the PIN and
 * the card's 20-byte salt, with a diversifier chosen by the caller. The administrator key of a
 * manager-directory applet comes from two MD5 digests of the PIN alone. The login response is a
 * triple-DES CBC encryption of the challenge under either kind of key.
 */
#include "cards/applet_java_keys.h"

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

// Hashes one prefix byte followed by the PIN bytes; the two prefixes 00 and 01 give two different
// 16-byte digests of the same PIN.
bytes md5(u8 prefix, const bytes& pin) {
    bytes input;
    input.push_back(prefix);
    input.insert(input.end(), pin.begin(), pin.end());
    bytes digest(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    if (EVP_Digest(input.data(), input.size(), digest.data(), &length, EVP_md5(), nullptr) != 1)
        throw std::runtime_error("card: MD5 failed");
    cleanse(input);
    digest.resize(length);
    return digest;
}

}  // namespace

bytes javaCardKey(const bytes& pin, const bytes& salt, int diversifier) {
    if (salt.size() != 20) throw std::invalid_argument("card: the salt is 20 bytes");
    bytes password;
    // PKCS#12 wants a big-endian two-byte string with a two-byte terminator, so the PIN "12" (31
    // 32) becomes 00 31 00 32 00 00.
    for (u8 b : pin) {
        password.push_back(0x00);
        password.push_back(b);
    }
    password.push_back(0x00);
    password.push_back(0x00);
    // The copy gives the OpenSSL call the non-const salt pointer it takes.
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

bytes javaCardAdminKey(const bytes& pin) {
    bytes stream = md5(0x00, pin);
    bytes second = md5(0x01, pin);
    stream.insert(stream.end(), second.begin(), second.end());
    cleanse(second);
    bytes key(KEY_LENGTH, 0);
    // Key byte j takes stream bits 7j to 7j+6, counted from the low bit of each byte, into its low
    // seven bits. For j = 1 that is bit 7 of byte 0, then bits 0 to 5 of byte 1. The top bit of
    // each key byte stays 0, and the 24 bytes use 168 bits, that is the first 21 bytes of the
    // 32-byte stream.
    for (std::size_t j = 0; j < KEY_LENGTH; ++j) {
        for (std::size_t b = 0; b < 7; ++b) {
            const std::size_t bit = 7 * j + b;
            if ((stream[bit / 8] >> (bit % 8)) & 1) key[j] = static_cast<u8>(key[j] | 1u << b);
        }
    }
    cleanse(stream);
    return key;
}

bytes javaCardResponse(const bytes& key, const bytes& challenge) {
    // This is the value login compares with the host's 8-byte MAC, under the PIN reference's
    // stored key.
    return tdesCbcEncrypt(key, {}, challenge);
}

}  // namespace simcards
