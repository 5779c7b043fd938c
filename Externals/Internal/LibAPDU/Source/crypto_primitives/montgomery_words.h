// Word-level Montgomery arithmetic on 64-bit limbs (private to monty). The Montgomery radix
// here is R = 2^(64 n) for n limbs; only the exponentiation's inside uses it, so its results
// equal those of bit-level Montgomery arithmetic.
#pragma once

#include <cstddef>

#include "montgomery_kernels.h"
#include "wiped_buffer.h"

namespace bignum_detail {

class MontgomeryWords {
public:
    // `modulus`: n limbs, least significant first, odd; it is copied.
    MontgomeryWords(const limb* modulus, std::size_t n);

    std::size_t size() const { return m_modulus.n; }
    // r = a b R^-1 mod m, for a, b below m; r may be a or b.
    void mul(limb* r, const limb* a, const limb* b) { m_product(r, a, b, m_modulus); }
    // r = a^2 R^-1 mod m.
    void sqr(limb* r, const limb* a) { m_square(r, a, m_modulus); }
    // r = R mod m and r = R^2 mod m, by doubling and Montgomery squaring: no division.
    void radix(limb* r);
    void radixSquared(limb* r);

private:
    // r = 2 r mod m, for r below m.
    void twice(limb* r);

    WipedBuffer<limb> m_words;  // the modulus, then the kernels' scratch
    ModulusWords m_modulus;
    ProductKernel m_product;
    SquareKernel m_square;
};

}  // namespace bignum_detail
