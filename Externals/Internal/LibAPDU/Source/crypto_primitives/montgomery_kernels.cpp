// The kernels' instances: unrolled for the key agreement's sizes (1024-, 1536- and up to
// 2048-bit groups), looping for every other size.
//
// Unoptimised and sanitized builds use the looping kernels for every size: they run the same
// column code, while straight-line code without optimisation, or with thousands of checked
// accesses, would take minutes to compile.
#include "montgomery_kernels.h"

#if !defined(__OPTIMIZE__)
#define LIBAPDU_KERNELS_LOOP_ONLY 1
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
#define LIBAPDU_KERNELS_LOOP_ONLY 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define LIBAPDU_KERNELS_LOOP_ONLY 1
#endif

namespace bignum_detail {
namespace {

using kernel::Accumulator;
using kernel::Operands;

void productAny(limb* r, const limb* a, const limb* b, const ModulusWords& modulus) {
    const Operands o = kernel::operands(a, b, modulus);
    Accumulator carried;
    for (std::size_t k = 0; k + 1 < 2 * modulus.n; ++k)
        kernel::productColumn(carried, o, k, modulus.n);
    kernel::finish(r, carried, o, modulus.m, modulus.n);
}

void squareAny(limb* r, const limb* a, const ModulusWords& modulus) {
    const Operands o = kernel::operands(a, a, modulus);
    Accumulator carried;
    for (std::size_t k = 0; k + 1 < 2 * modulus.n; ++k)
        kernel::squareColumn(carried, o, k, modulus.n);
    kernel::finish(r, carried, o, modulus.m, modulus.n);
}

}  // namespace

#ifdef LIBAPDU_KERNELS_LOOP_ONLY

ProductKernel productKernel(std::size_t) { return productAny; }
SquareKernel squareKernel(std::size_t) { return squareAny; }

#else

ProductKernel productKernel(std::size_t n) {
    switch (n) {
        case 16: return kernel::productFixed<16>;
        case 24: return kernel::productFixed<24>;
        case 32: return kernel::productFixed<32>;
        default: return productAny;
    }
}

SquareKernel squareKernel(std::size_t n) {
    switch (n) {
        case 16: return kernel::squareFixed<16>;
        case 24: return kernel::squareFixed<24>;
        case 32: return kernel::squareFixed<32>;
        default: return squareAny;
    }
}

#endif

}  // namespace bignum_detail
