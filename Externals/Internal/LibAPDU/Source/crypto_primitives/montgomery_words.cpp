#include "montgomery_words.h"

#include <algorithm>

namespace bignum_detail {
namespace {

// -x^-1 mod 2^64 for odd x by Newton's iteration: each step doubles the correct low bits,
// starting from the 3 bits that x itself gets right.
limb negativeInverseOfOdd(limb x) {
    limb inverse = x;
    for (int i = 0; i < 5; ++i) inverse *= 2 - x * inverse;
    return 0 - inverse;
}

}  // namespace

MontgomeryWords::MontgomeryWords(const limb* modulus, std::size_t n)
    : m_words(3 * n),
      m_modulus{m_words.data(), n, negativeInverseOfOdd(modulus[0]), m_words.data() + n},
      m_product(productKernel(n)),
      m_square(squareKernel(n)) {
    std::copy(modulus, modulus + n, m_words.data());
}

void MontgomeryWords::twice(limb* r) {
    const std::size_t n = m_modulus.n;
    limb carry = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const limb top = r[i] >> 63;
        r[i] = (r[i] << 1) | carry;
        carry = top;
    }
    kernel::subtractModulusIfNotBelow(r, r, carry, m_modulus.m, n, m_modulus.scratch);
}

void MontgomeryWords::radix(limb* r) {
    const std::size_t n = m_modulus.n;
    const limb* m = m_modulus.m;
    // Start from the top bit of m, 2^(b-1) < m for an odd m of b bits above 1, and double up
    // to 2^(64 n).
    std::size_t top = n - 1;
    while (top > 0 && m[top] == 0) --top;
    unsigned topBit = 63;
    while (!((m[top] >> topBit) & 1)) --topBit;
    std::fill(r, r + n, limb(0));
    r[top] = limb(1) << topBit;
    for (std::size_t bit = 64 * top + topBit; bit < 64 * n; ++bit) twice(r);
}

void MontgomeryWords::radixSquared(limb* r) {
    // R 2^n, squared six times in Montgomery form: R 2^(64 n) = R^2.
    radix(r);
    for (std::size_t i = 0; i < m_modulus.n; ++i) twice(r);
    for (int i = 0; i < 6; ++i) sqr(r, r);
}

}  // namespace bignum_detail
