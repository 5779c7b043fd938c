// Modular exponentiation with odd moduli of 1024 and 2048 bits and exponents of 160 bits (the
// key agreement's case) or the modulus's full length, beside BN_mod_exp. Both sides build
// their Montgomery context inside every iteration.
#include <benchmark/benchmark.h>
#include <openssl/bn.h>

#include <vector>

#include "vlong.h"

namespace {

struct Operands {
    BIGNUM* x;
    BIGNUM* e;
    BIGNUM* m;

    Operands(int modulusBits, int exponentBits)
        : x(BN_new()), e(BN_new()), m(BN_new()) {
        BN_rand(m, modulusBits, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ODD);
        BN_rand(x, modulusBits - 1, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY);
        BN_rand(e, exponentBits, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ANY);
    }
    ~Operands() {
        BN_free(x);
        BN_free(e);
        BN_free(m);
    }
};

vlong toVlong(const BIGNUM* bn) {
    std::vector<unsigned char> raw(static_cast<std::size_t>(BN_num_bytes(bn)));
    BN_bn2bin(bn, raw.data());
    return vlong(raw.data(), static_cast<unsigned>(raw.size()));
}

void Modexp_Ours(benchmark::State& state) {
    const Operands operands(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const vlong x = toVlong(operands.x);
    const vlong e = toVlong(operands.e);
    const vlong m = toVlong(operands.m);
    for (auto _ : state) {
        vlong result = modexp(x, e, m);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(Modexp_Ours)->Args({1024, 160})->Args({1024, 1024})->Args({2048, 160})->Args({2048, 2048});

void Modexp_OpenSSL(benchmark::State& state) {
    const Operands operands(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    BN_CTX* ctx = BN_CTX_new();
    BIGNUM* result = BN_new();
    for (auto _ : state) {
        BN_mod_exp(result, operands.x, operands.e, operands.m, ctx);
        benchmark::DoNotOptimize(result);
    }
    BN_free(result);
    BN_CTX_free(ctx);
}
BENCHMARK(Modexp_OpenSSL)->Args({1024, 160})->Args({1024, 1024})->Args({2048, 160})->Args({2048, 2048});

}  // namespace
