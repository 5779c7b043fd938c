// Montgomery arithmetic for one odd modulus and modular exponentiation.
#include <algorithm>

#include "montgomery_words.h"
#include "vlong.h"

using bignum_detail::limb;
using bignum_detail::MontgomeryWords;
using bignum_detail::WipedBuffer;

namespace {

unsigned windowBits(unsigned exponentBits) {
    if (exponentBits > 768) return 6;
    if (exponentBits > 240) return 5;
    if (exponentBits > 80) return 4;
    if (exponentBits > 24) return 3;
    return 1;
}

}  // namespace

monty::monty(const vlong& modulus) : m(modulus), N(0) {
    if (m.is_neg() || m.is_even() || m.cf(vlong(1)) <= 0)
        throw vlong_error("Montgomery modulus must be odd and above 1");
    // R: the least power of two not below m.
    N = m.value->bits();
    R = vlong(1) << N;

    // x mod 2^bits, computing only the units those bits need.
    const vlong one = 1;
    const auto lowBits = [&one](const vlong& x, unsigned bits) {
        vlong low;
        low.value->fast_mul(*x.value, *one.value, bits);
        return low;
    };
    // m^-1 mod R by Newton's iteration x = x (2 - m x), which doubles the correct low bits
    // each step (x = 1 is right modulo 2 for odd m); no division is needed.
    vlong inverse = 1;
    for (unsigned precision = 1; precision < N;) {
        precision = std::min(2 * precision, N);
        vlong product;
        product.value->fast_mul(*m.value, *inverse.value, precision);
        const vlong correction = lowBits((one << precision) + vlong(2) - product, precision);
        vlong next;
        next.value->fast_mul(*inverse.value, *correction.value, precision);
        inverse = next;
    }
    nPrime = lowBits(R - inverse, N);
    // R * Rinv = 1 + m * nPrime exactly, since m * nPrime = -1 mod R; so Rinv = R^-1 mod m
    // comes without a division.
    Rinv = (one + m * nPrime) >> N;
}

void monty::mul(vlong& x, const vlong& y) {
    T.docopy();
    k.docopy();
    x.docopy();
    T.value->fast_mul(*x.value, *y.value, 2 * N);
    k.value->fast_mul(*T.value, *nPrime.value, N);
    x.value->fast_mul(*k.value, *m.value, 2 * N);
    x += T;
    x = x >> N;
    if (x >= m) x -= m;
}

namespace {

void toLimbs(const vlong_value& value, limb* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<limb>(value.get(static_cast<unsigned>(2 * i))) |
                 (static_cast<limb>(value.get(static_cast<unsigned>(2 * i + 1))) << 32);
}

void fromLimbs(const limb* in, std::size_t n, vlong_value& value) {
    value.clear();
    value.reserve(static_cast<unsigned>(2 * n));
    for (std::size_t i = 2 * n; i-- > 0;)
        value.set(static_cast<unsigned>(i),
                  static_cast<flex_unit::unit>(in[i / 2] >> (32 * (i % 2))));
}

// Copies table entry `index` without an address that depends on it: every entry is read and
// masked, so cache timing does not show the exponent's digits.
void select(limb* out, const limb* table, std::size_t entries, std::size_t n, std::size_t index) {
    for (std::size_t i = 0; i < n; ++i) out[i] = 0;
    for (std::size_t e = 0; e < entries; ++e) {
        const limb difference = static_cast<limb>(e ^ index);
        const limb mask = ((difference | (0 - difference)) >> 63) - 1;
        const limb* entry = table + e * n;
        for (std::size_t i = 0; i < n; ++i) out[i] |= entry[i] & mask;
    }
}

unsigned digitAt(const vlong_value& e, unsigned position, unsigned width) {
    unsigned digit = 0;
    for (unsigned b = width; b-- > 0;) digit = (digit << 1) | (e.test(position + b) ? 1u : 0u);
    return digit;
}

}  // namespace

// Fixed-window exponentiation over word-level Montgomery products. The result is x^e mod m,
// the same number the bit-serial square-and-multiply over R gives.
vlong monty::exp(const vlong& x, const vlong& e) {
    if (e.is_neg()) throw vlong_error("negative exponent");
    vlong base = x % m;
    if (base.is_neg()) base += m;
    if (e.is_zero()) return vlong(1);

    const std::size_t n = (N + 63) / 64;
    WipedBuffer<limb> modulus(n);
    toLimbs(*m.value, modulus.data(), n);
    MontgomeryWords words(modulus.data(), n);

    // Into Montgomery form for the radix 2^(64 n): one division each.
    const unsigned radixBits = static_cast<unsigned>(64 * n);
    const vlong one = vlong(1) << radixBits;
    const vlong a = (base << radixBits) % m;

    const unsigned bits = e.value->bits();
    const unsigned w = windowBits(bits);
    const std::size_t entries = std::size_t(1) << w;
    WipedBuffer<limb> table(entries * n);
    toLimbs(*(one % m).value, table.data(), n);
    toLimbs(*a.value, table.data() + n, n);
    for (std::size_t i = 2; i < entries; ++i)
        words.mul(table.data() + i * n, table.data() + (i - 1) * n, table.data() + n);

    WipedBuffer<limb> r(n);
    WipedBuffer<limb> factor(n);
    unsigned position = (bits - 1) / w * w;
    select(r.data(), table.data(), entries, n, digitAt(*e.value, position, bits - position));
    while (position > 0) {
        position -= w;
        for (unsigned s = 0; s < w; ++s) words.sqr(r.data(), r.data());
        select(factor.data(), table.data(), entries, n, digitAt(*e.value, position, w));
        words.mul(r.data(), r.data(), factor.data());
    }

    // Out of Montgomery form: multiply by plain 1.
    for (std::size_t i = 0; i < n; ++i) factor[i] = 0;
    factor[0] = 1;
    words.mul(r.data(), r.data(), factor.data());
    vlong result;
    result.docopy();
    fromLimbs(r.data(), n, *result.value);
    return result;
}

vlong modexp(const vlong& x, const vlong& e, const vlong& m) {
    monty context(m);
    return context.exp(x, e);
}
