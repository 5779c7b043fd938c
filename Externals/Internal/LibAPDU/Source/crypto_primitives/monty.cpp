// Montgomery arithmetic for one odd modulus and modular exponentiation.
#include <algorithm>

#include "montgomery_words.h"
#include "power_table.h"
#include "vlong.h"

using bignum_detail::limb;
using bignum_detail::MontgomeryWords;
using bignum_detail::PowerTable;
using bignum_detail::WipedBuffer;

namespace {

// Wider windows save products but lengthen every constant-time look-up; measured on 1024- and
// 2048-bit moduli, 5 bits is the widest that pays.
unsigned windowBits(unsigned exponentBits) {
    if (exponentBits > 240) return 5;
    if (exponentBits > 80) return 4;
    if (exponentBits > 24) return 3;
    return 1;
}

}  // namespace

monty::monty(const vlong& modulus) : m(modulus), N(0) {
    if (m.is_neg() || m.is_even() || m.cf(vlong(1)) <= 0)
        throw vlong_error("Montgomery modulus must be odd and above 1");
    // R: the least power of two not below m. Rinv and nPrime serve only the bit-level mul;
    // exp works on words with a radix of its own, so they wait until mul needs them.
    N = m.value->bits();
    R = vlong(1) << N;
}

void monty::prepareBitLevel() {
    if (!nPrime.is_zero()) return;  // nPrime is odd once set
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
    prepareBitLevel();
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
    // The running result, one factor, and the modulus while the arithmetic takes its copy.
    WipedBuffer<limb> words(2 * n);
    limb* r = words.data();
    limb* factor = r + n;
    toLimbs(*m.value, factor, n);
    MontgomeryWords arithmetic(factor, n);
    // Into Montgomery form for the radix R = 2^(64 n): base R mod m, a product with R^2 mod m.
    arithmetic.radixSquared(r);
    toLimbs(*base.value, factor, n);
    arithmetic.mul(factor, factor, r);

    const unsigned bits = e.value->bits();
    const unsigned w = windowBits(bits);
    const PowerTable table(arithmetic, factor, w);
    unsigned position = (bits - 1) / w * w;
    table.select(r, digitAt(*e.value, position, bits - position));
    while (position > 0) {
        position -= w;
        for (unsigned s = 0; s < w; ++s) arithmetic.sqr(r, r);
        table.select(factor, digitAt(*e.value, position, w));
        arithmetic.mul(r, r, factor);
    }

    // Out of Montgomery form: multiply by plain 1.
    std::fill(factor, factor + n, limb(0));
    factor[0] = 1;
    arithmetic.mul(r, r, factor);
    vlong result;
    result.docopy();
    fromLimbs(r, n, *result.value);
    return result;
}

vlong modexp(const vlong& x, const vlong& e, const vlong& m) {
    monty context(m);
    return context.exp(x, e);
}
