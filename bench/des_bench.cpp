// DES, triple-DES CBC and the retail MAC beside OpenSSL. Every triple-DES and MAC call
// includes the key set-up, as each secure-messaging call does.
#include <openssl/des.h>
#include <openssl/evp.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "des.h"
#include "hv_crypto.h"
#include "paired.h"

namespace {

using bench::Comparison;

// The 24-byte key for every triple-DES side; OpenSSL's single-DES side copies only its first eight
// bytes, and the retail MAC's OpenSSL side only its first sixteen.
const unsigned char KEY[24] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                               0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x01,
                               0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x01, 0x23};
// Passed to every call's initialisation, or copied afresh for it, so each call starts its chain
// from the same value.
const unsigned char IV[8] = {0x12, 0x34, 0x56, 0x78, 0x90, 0xAB, 0xCD, 0xEF};

// Fills a deterministic message of `length` bytes, byte i being the low eight bits of i*31+7:
// data(3) gives 7, 38, 69, and i = 9 gives 286, stored as 30. Both sides of a comparison get the
// same bytes.
std::vector<unsigned char> data(std::size_t length) {
    std::vector<unsigned char> out(length);
    for (std::size_t i = 0; i < length; ++i) out[i] = static_cast<unsigned char>(i * 31 + 7);
    return out;
}

// Each call encrypts its block in place, so the next call works on the previous output; the two
// sides chain separately and their blocks are never compared. The State sits behind a shared
// pointer so the lambdas copied into Comparison keep it alive.
const bool desBlock = bench::registerComparison("DesBlock", [] {
    struct State {
        libapdu::tagDesContext ours;
        DES_key_schedule theirs;
        unsigned char block[8] = {0};
        DES_cblock theirBlock = {0};
    };
    auto s = std::make_shared<State>();
    libapdu::des_initialize(KEY, &s->ours);
    DES_cblock key;
    std::memcpy(key, KEY, 8);
    // The unchecked form skips OpenSSL's parity and weak-key checks, so the key is scheduled as
    // given; it runs once here, outside the timing, as des_initialize does for this library's
    // side.
    DES_set_key_unchecked(&key, &s->theirs);
    return Comparison{"DES block", "DES_ecb_encrypt", [s] { libapdu::des_encrypt(&s->ours, s->block); },
                      [s] { DES_ecb_encrypt(&s->theirBlock, &s->theirBlock, &s->theirs, DES_ENCRYPT); }};
});

// This library's CBC encryption of the whole message with a 24-byte key.
std::function<void()> oursCbc(std::size_t length) {
    struct State {
        std::vector<unsigned char> plain;
        std::vector<unsigned char> cipher;
    };
    // The context lives inside the lambda, so every call pays for initialisation, the whole CBC
    // pass and freeing; only the buffers are made once.
    auto s = std::make_shared<State>(State{data(length), std::vector<unsigned char>(length)});
    return [s] {
        tag_CryptoContext context;
        // Zeroed on every call, so hvCryptoCbcInit always starts from a cleared context.
        std::memset(&context, 0, sizeof context);
        std::int32_t written = 0;
        hvCryptoCbcInit(&context, hvCryptoAlgDES3, HV_ENCRYPT, KEY, 24, IV, 8);
        // No padding: the lengths registered below (256 and 16384) are whole 8-byte blocks, so a
        // cipher buffer of the message's length holds the output.
        hvCryptoCbcFinal(&context, s->plain.data(), static_cast<std::int32_t>(s->plain.size()),
                         HV_PAD_NONE, s->cipher.data(), &written);
        hvCryptoFree(&context);
    };
}

Comparison tdeaCbcEvp(std::size_t length) {
    struct State {
        std::vector<unsigned char> plain;
        std::vector<unsigned char> cipher;
        std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX*)> context{EVP_CIPHER_CTX_new(),
                                                                          EVP_CIPHER_CTX_free};
    };
    auto s = std::make_shared<State>();
    s->plain = data(length);
    // Eight bytes beyond the message leave room for a block from EVP_EncryptFinal_ex; with padding
    // off it writes none.
    s->cipher.resize(length + 8);
    return Comparison{"TDEA-CBC " + std::to_string(length) + " B", "EVP_des_ede3_cbc",
                      oursCbc(length), [s] {
                          int written = 0;
                          int tail = 0;
                          // Re-initialising with key and IV on each call puts the key schedule
                          // inside the timing, matching this library's side.
                          EVP_EncryptInit_ex(s->context.get(), EVP_des_ede3_cbc(), nullptr, KEY, IV);
                          // Padding off, as this library's side uses HV_PAD_NONE, so both produce
                          // output of the message's length.
                          EVP_CIPHER_CTX_set_padding(s->context.get(), 0);
                          EVP_EncryptUpdate(s->context.get(), s->cipher.data(), &written,
                                            s->plain.data(), static_cast<int>(s->plain.size()));
                          EVP_EncryptFinal_ex(s->context.get(), s->cipher.data() + written, &tail);
                      }};
}

// OpenSSL's low-level routines skip the EVP dispatch: its fastest form of the work.
Comparison tdeaCbcLowLevel(std::size_t length) {
    struct State {
        std::vector<unsigned char> plain;
        std::vector<unsigned char> cipher;
        DES_cblock keys[3];
    };
    auto s = std::make_shared<State>();
    s->plain = data(length);
    s->cipher.resize(length);
    // The 24-byte key is split into three 8-byte DES blocks, one for each schedule built per call.
    std::memcpy(s->keys, KEY, 24);
    return Comparison{"TDEA-CBC " + std::to_string(length) + " B", "DES_ede3_cbc_encrypt",
                      oursCbc(length), [s] {
                          DES_key_schedule k1, k2, k3;
                          DES_set_key_unchecked(&s->keys[0], &k1);
                          DES_set_key_unchecked(&s->keys[1], &k2);
                          DES_set_key_unchecked(&s->keys[2], &k3);
                          // DES_ede3_cbc_encrypt writes the last cipher block back into the IV, so
                          // a fresh copy is taken on every call.
                          DES_cblock iv;
                          std::memcpy(iv, IV, 8);
                          DES_ede3_cbc_encrypt(s->plain.data(), s->cipher.data(),
                                               static_cast<long>(s->plain.size()), &k1, &k2, &k3,
                                               &iv, DES_ENCRYPT);
                      }};
}

// Each constant registers its comparison during static initialisation, before main runs anything;
// the value itself is never read.
const bool tdea256Evp = bench::registerComparison("TdeaCbc/256/EVP", [] { return tdeaCbcEvp(256); });
const bool tdea256Low =
    bench::registerComparison("TdeaCbc/256/LowLevel", [] { return tdeaCbcLowLevel(256); });
const bool tdea16kEvp =
    bench::registerComparison("TdeaCbc/16384/EVP", [] { return tdeaCbcEvp(16384); });
const bool tdea16kLow =
    bench::registerComparison("TdeaCbc/16384/LowLevel", [] { return tdeaCbcLowLevel(16384); });

// ISO/IEC 9797-1 MAC algorithm 3 with padding method 2 and a 16-byte key. OpenSSL has no
// retail MAC: single-DES CBC under K1 over the padded message, then D_K2 and E_K1 on the last
// block; its padding is done once, outside the timing.
const bool retailMac = bench::registerComparison("RetailMac/256", [] {
    struct State {
        std::vector<unsigned char> message = data(256);
        std::vector<unsigned char> padded;
        std::vector<unsigned char> cipher;
        DES_cblock keys[2];
        unsigned char mac[8];
    };
    auto s = std::make_shared<State>();
    s->padded = s->message;
    s->padded.push_back(0x80);
    while (s->padded.size() % 8) s->padded.push_back(0);
    s->cipher.resize(s->padded.size());
    // Only the first sixteen bytes of KEY: K1 and K2.
    std::memcpy(s->keys, KEY, 16);
    return Comparison{"Retail MAC 256 B", "DES_ncbc_encrypt + 2 DES",
                      [s] {
                          tag_CryptoContext context;
                          std::memset(&context, 0, sizeof context);
                          std::int32_t length = 0;
                          hvCryptoMacInit(&context, hvCryptoAlgDES3_Lite, KEY, 16);
                          hvCryptoMacUpdate(&context, s->message.data(),
                                            static_cast<std::int32_t>(s->message.size()));
                          // This library pads inside the MAC call, so its side times the padding
                          // that the OpenSSL side does before timing.
                          hvCryptoMacResult(&context, HV_PAD_ISO9797_M2, s->mac, &length);
                          hvCryptoFree(&context);
                      },
                      [s] {
                          DES_key_schedule k1, k2;
                          DES_set_key_unchecked(&s->keys[0], &k1);
                          DES_set_key_unchecked(&s->keys[1], &k2);
                          // Zero starting chain; DES_ncbc_encrypt leaves the last cipher block in
                          // it, which the two single-DES steps then turn into the MAC.
                          DES_cblock chain = {0};
                          DES_ncbc_encrypt(s->padded.data(), s->cipher.data(),
                                           static_cast<long>(s->padded.size()), &k1, &chain,
                                           DES_ENCRYPT);
                          DES_ecb_encrypt(&chain, &chain, &k2, DES_DECRYPT);
                          DES_ecb_encrypt(&chain, &chain, &k1, DES_ENCRYPT);
                      }};
});

}  // namespace
