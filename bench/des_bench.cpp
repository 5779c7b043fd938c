// DES, triple-DES CBC and the retail MAC beside OpenSSL. Every triple-DES and MAC iteration
// includes the key set-up, as each secure-messaging call does.
#include <benchmark/benchmark.h>
#include <openssl/des.h>
#include <openssl/evp.h>

#include <cstring>
#include <vector>

#include "des.h"
#include "hv_crypto.h"

namespace {

const unsigned char KEY[24] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                               0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x01,
                               0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x01, 0x23};
const unsigned char IV[8] = {0x12, 0x34, 0x56, 0x78, 0x90, 0xAB, 0xCD, 0xEF};

std::vector<unsigned char> data(std::size_t length) {
    std::vector<unsigned char> out(length);
    for (std::size_t i = 0; i < length; ++i) out[i] = static_cast<unsigned char>(i * 31 + 7);
    return out;
}

void DesBlock_Ours(benchmark::State& state) {
    libapdu::tagDesContext context;
    libapdu::des_initialize(KEY, &context);
    unsigned char block[8] = {0};
    for (auto _ : state) {
        libapdu::des_encrypt(&context, block);
        benchmark::DoNotOptimize(block);
    }
}
BENCHMARK(DesBlock_Ours);

void DesBlock_OpenSSL(benchmark::State& state) {
    DES_cblock key;
    std::memcpy(key, KEY, 8);
    DES_key_schedule schedule;
    DES_set_key_unchecked(&key, &schedule);
    DES_cblock block = {0};
    for (auto _ : state) {
        DES_ecb_encrypt(&block, &block, &schedule, DES_ENCRYPT);
        benchmark::DoNotOptimize(block);
    }
}
BENCHMARK(DesBlock_OpenSSL);

void TdeaCbc_Ours(benchmark::State& state) {
    const std::vector<unsigned char> plain = data(static_cast<std::size_t>(state.range(0)));
    std::vector<unsigned char> cipher(plain.size());
    for (auto _ : state) {
        tag_CryptoContext context;
        std::memset(&context, 0, sizeof context);
        std::int32_t written = 0;
        hvCryptoCbcInit(&context, hvCryptoAlgDES3, HV_ENCRYPT, KEY, 24, IV, 8);
        hvCryptoCbcFinal(&context, plain.data(), static_cast<std::int32_t>(plain.size()),
                         HV_PAD_NONE, cipher.data(), &written);
        hvCryptoFree(&context);
        benchmark::DoNotOptimize(cipher.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(TdeaCbc_Ours)->Arg(256)->Arg(16384);

void TdeaCbc_OpenSSL_EVP(benchmark::State& state) {
    const std::vector<unsigned char> plain = data(static_cast<std::size_t>(state.range(0)));
    std::vector<unsigned char> cipher(plain.size() + 8);
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    for (auto _ : state) {
        int written = 0;
        int tail = 0;
        EVP_EncryptInit_ex(context, EVP_des_ede3_cbc(), nullptr, KEY, IV);
        EVP_CIPHER_CTX_set_padding(context, 0);
        EVP_EncryptUpdate(context, cipher.data(), &written, plain.data(),
                          static_cast<int>(plain.size()));
        EVP_EncryptFinal_ex(context, cipher.data() + written, &tail);
        benchmark::DoNotOptimize(cipher.data());
    }
    EVP_CIPHER_CTX_free(context);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(TdeaCbc_OpenSSL_EVP)->Arg(256)->Arg(16384);

void TdeaCbc_OpenSSL_LowLevel(benchmark::State& state) {
    const std::vector<unsigned char> plain = data(static_cast<std::size_t>(state.range(0)));
    std::vector<unsigned char> cipher(plain.size());
    DES_cblock keys[3];
    std::memcpy(keys, KEY, 24);
    for (auto _ : state) {
        DES_key_schedule k1, k2, k3;
        DES_set_key_unchecked(&keys[0], &k1);
        DES_set_key_unchecked(&keys[1], &k2);
        DES_set_key_unchecked(&keys[2], &k3);
        DES_cblock iv;
        std::memcpy(iv, IV, 8);
        DES_ede3_cbc_encrypt(plain.data(), cipher.data(), static_cast<long>(plain.size()), &k1,
                             &k2, &k3, &iv, DES_ENCRYPT);
        benchmark::DoNotOptimize(cipher.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(TdeaCbc_OpenSSL_LowLevel)->Arg(256)->Arg(16384);

// ISO/IEC 9797-1 MAC algorithm 3 with padding method 2 and a 16-byte key.
void RetailMac_Ours(benchmark::State& state) {
    const std::vector<unsigned char> message = data(static_cast<std::size_t>(state.range(0)));
    unsigned char mac[8];
    for (auto _ : state) {
        tag_CryptoContext context;
        std::memset(&context, 0, sizeof context);
        std::int32_t length = 0;
        hvCryptoMacInit(&context, hvCryptoAlgDES3_Lite, KEY, 16);
        hvCryptoMacUpdate(&context, message.data(), static_cast<std::int32_t>(message.size()));
        hvCryptoMacResult(&context, HV_PAD_ISO9797_M2, mac, &length);
        hvCryptoFree(&context);
        benchmark::DoNotOptimize(mac);
    }
}
BENCHMARK(RetailMac_Ours)->Arg(256);

// OpenSSL has no retail MAC: single-DES CBC under K1 over the padded message, then D_K2 and
// E_K1 on the last block. The padding is done once, outside the timing.
void RetailMac_OpenSSL(benchmark::State& state) {
    std::vector<unsigned char> padded = data(static_cast<std::size_t>(state.range(0)));
    padded.push_back(0x80);
    while (padded.size() % 8) padded.push_back(0);
    std::vector<unsigned char> cipher(padded.size());
    DES_cblock keys[2];
    std::memcpy(keys, KEY, 16);
    for (auto _ : state) {
        DES_key_schedule k1, k2;
        DES_set_key_unchecked(&keys[0], &k1);
        DES_set_key_unchecked(&keys[1], &k2);
        DES_cblock chain = {0};
        DES_ncbc_encrypt(padded.data(), cipher.data(), static_cast<long>(padded.size()), &k1,
                         &chain, DES_ENCRYPT);
        DES_ecb_encrypt(&chain, &chain, &k2, DES_DECRYPT);
        DES_ecb_encrypt(&chain, &chain, &k1, DES_ENCRYPT);
        benchmark::DoNotOptimize(chain);
    }
}
BENCHMARK(RetailMac_OpenSSL)->Arg(256);

}  // namespace
