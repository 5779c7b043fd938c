// PKCS#12 derivation of a 24-byte key with SHA-1 and 999 iterations, as the PIN facets
// derive their keys, beside OpenSSL's PKCS12_key_gen_uni.
#include <benchmark/benchmark.h>
#include <openssl/pkcs12.h>

#include <vector>

#include "hv_crypto.h"

namespace {

const unsigned char PIN[8] = {'1', '2', '3', '4', '5', '6', '7', '8'};
const unsigned char SALT[20] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99,
                                0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x01, 0x23, 0x45, 0x67};

void Pkcs12_Ours(benchmark::State& state) {
    unsigned char key[24];
    for (auto _ : state) {
        hvCryptoPbePkcs12(hvCryptoAlgSHA1, PIN, 8, SALT, 20, 999, 1, key, 24);
        benchmark::DoNotOptimize(key);
    }
}
BENCHMARK(Pkcs12_Ours);

// OpenSSL takes the password already formatted (00 b per byte, then 00 00); formatting it is
// part of our side's work and done here inside the loop as well.
void Pkcs12_OpenSSL(benchmark::State& state) {
    unsigned char key[24];
    std::vector<unsigned char> salt(SALT, SALT + 20);
    for (auto _ : state) {
        std::vector<unsigned char> formatted;
        for (unsigned char b : PIN) formatted.insert(formatted.end(), {0, b});
        formatted.insert(formatted.end(), {0, 0});
        PKCS12_key_gen_uni(formatted.data(), static_cast<int>(formatted.size()), salt.data(), 20,
                           1, 999, 24, key, EVP_sha1());
        benchmark::DoNotOptimize(key);
    }
}
BENCHMARK(Pkcs12_OpenSSL);

}  // namespace
