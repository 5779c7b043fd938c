// MD5 in the reference interface beside OpenSSL's MD5, one whole digest per iteration.
#include <benchmark/benchmark.h>
#include <openssl/md5.h>

#include <vector>

#include "md5.h"

namespace {

std::vector<unsigned char> message(std::size_t length) {
    std::vector<unsigned char> out(length);
    for (std::size_t i = 0; i < length; ++i) out[i] = static_cast<unsigned char>(i * 13 + 1);
    return out;
}

void Md5_Ours(benchmark::State& state) {
    const std::vector<unsigned char> input = message(static_cast<std::size_t>(state.range(0)));
    unsigned char digest[16];
    for (auto _ : state) {
        libapdu::MD5_CTX context;
        libapdu::MD5Init(&context);
        libapdu::MD5Update(&context, input.data(), static_cast<std::uint32_t>(input.size()));
        libapdu::MD5Final(digest, &context);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(Md5_Ours)->Arg(64)->Arg(16384);

void Md5_OpenSSL(benchmark::State& state) {
    const std::vector<unsigned char> input = message(static_cast<std::size_t>(state.range(0)));
    unsigned char digest[16];
    for (auto _ : state) {
        MD5_CTX context;
        MD5_Init(&context);
        MD5_Update(&context, input.data(), input.size());
        MD5_Final(digest, &context);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(Md5_OpenSSL)->Arg(64)->Arg(16384);

}  // namespace
