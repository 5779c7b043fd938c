// Word-level Montgomery arithmetic on 64-bit limbs with 128-bit partial products (private to
// monty). The Montgomery radix here is 2^(64 n) for n limbs; only the exponentiation's
// inside uses it, so its results equal those of bit-level Montgomery arithmetic.
#pragma once

#include <cstddef>
#include <cstdint>

#include "wiped_buffer.h"

namespace bignum_detail {

typedef std::uint64_t limb;

class MontgomeryWords {
public:
    // `modulus` (n limbs, least significant first, odd) must outlive this object.
    MontgomeryWords(const limb* modulus, std::size_t n);

    std::size_t size() const { return m_n; }
    // r = a * b * 2^(-64 n) mod m, for a, b below m; r may be a or b.
    void mul(limb* r, const limb* a, const limb* b);
    // r = a * a * 2^(-64 n) mod m.
    void sqr(limb* r, const limb* a);

private:
    // Reduces the 2n-limb product in m_t (with carry limb) into r.
    void reduce(limb* r);
    // r = t - m when t >= m, else t; without a data-dependent branch.
    void finalSubtract(limb* r, const limb* t, limb carry);

    const limb* m_m;
    std::size_t m_n;
    limb m_m0inv;  // -m^-1 mod 2^64
    WipedBuffer<limb> m_t;
};

}  // namespace bignum_detail
