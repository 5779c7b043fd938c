#include "montgomery_words.h"

namespace bignum_detail {
namespace {

__extension__ typedef unsigned __int128 wide;

// Inverse of an odd word modulo 2^64 by Newton's iteration: each step doubles the correct
// low bits, starting from the 3 bits that x itself gets right.
limb inverseOfOdd(limb x) {
    limb inverse = x;
    for (int i = 0; i < 5; ++i) inverse *= 2 - x * inverse;
    return inverse;
}

}  // namespace

MontgomeryWords::MontgomeryWords(const limb* modulus, std::size_t n)
    : m_m(modulus), m_n(n), m_m0inv(0 - inverseOfOdd(modulus[0])), m_t(2 * n + 2) {}

void MontgomeryWords::finalSubtract(limb* r, const limb* t, limb carry) {
    limb* d = m_t.data() + m_n + 1;  // scratch beyond the live product
    limb borrow = 0;
    for (std::size_t i = 0; i < m_n; ++i) {
        const wide diff = static_cast<wide>(t[i]) - m_m[i] - borrow;
        d[i] = static_cast<limb>(diff);
        borrow = static_cast<limb>(diff >> 64) & 1;
    }
    // Keep t when it was below m (a borrow out of the top, not covered by the carry limb).
    const limb keepT = 0 - (borrow & ~carry & 1);
    for (std::size_t i = 0; i < m_n; ++i) r[i] = (t[i] & keepT) | (d[i] & ~keepT);
}

// Coarsely integrated operand scanning: one pass per limb of b both multiplies and reduces.
void MontgomeryWords::mul(limb* r, const limb* a, const limb* b) {
    const std::size_t n = m_n;
    limb* t = m_t.data();
    for (std::size_t i = 0; i < n + 1; ++i) t[i] = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const limb bi = b[i];
        wide p = static_cast<wide>(a[0]) * bi + t[0];
        limb c1 = static_cast<limb>(p >> 64);
        const limb s = static_cast<limb>(p);
        const limb q = s * m_m0inv;
        wide p2 = static_cast<wide>(q) * m_m[0] + s;
        limb c2 = static_cast<limb>(p2 >> 64);
        for (std::size_t j = 1; j < n; ++j) {
            p = static_cast<wide>(a[j]) * bi + t[j] + c1;
            c1 = static_cast<limb>(p >> 64);
            p2 = static_cast<wide>(q) * m_m[j] + static_cast<limb>(p) + c2;
            c2 = static_cast<limb>(p2 >> 64);
            t[j - 1] = static_cast<limb>(p2);
        }
        const wide top = static_cast<wide>(t[n]) + c1 + c2;
        t[n - 1] = static_cast<limb>(top);
        t[n] = static_cast<limb>(top >> 64);
    }
    finalSubtract(r, t, t[n]);
}

void MontgomeryWords::reduce(limb* r) {
    const std::size_t n = m_n;
    limb* t = m_t.data();  // 2n limbs of product and one carry limb
    limb extra = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const limb q = t[i] * m_m0inv;
        limb c = 0;
        for (std::size_t j = 0; j < n; ++j) {
            const wide p = static_cast<wide>(q) * m_m[j] + t[i + j] + c;
            t[i + j] = static_cast<limb>(p);
            c = static_cast<limb>(p >> 64);
        }
        const wide sum = static_cast<wide>(t[i + n]) + c + extra;
        t[i + n] = static_cast<limb>(sum);
        extra = static_cast<limb>(sum >> 64);
    }
    // t[n .. 2n) with the carry `extra` is below 2m.
    for (std::size_t i = 0; i < n; ++i) t[i] = t[n + i];
    finalSubtract(r, t, extra);
}

// The square needs each cross product once, doubled, plus the squares of the limbs.
void MontgomeryWords::sqr(limb* r, const limb* a) {
    const std::size_t n = m_n;
    limb* t = m_t.data();
    for (std::size_t i = 0; i < 2 * n + 1; ++i) t[i] = 0;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        limb c = 0;
        const limb ai = a[i];
        for (std::size_t j = i + 1; j < n; ++j) {
            const wide p = static_cast<wide>(ai) * a[j] + t[i + j] + c;
            t[i + j] = static_cast<limb>(p);
            c = static_cast<limb>(p >> 64);
        }
        t[i + n] = c;
    }
    limb shifted = 0;
    for (std::size_t i = 0; i < 2 * n; ++i) {
        const limb v = t[i];
        t[i] = (v << 1) | shifted;
        shifted = v >> 63;
    }
    limb c = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const wide sq = static_cast<wide>(a[i]) * a[i];
        wide sum = static_cast<wide>(t[2 * i]) + static_cast<limb>(sq) + c;
        t[2 * i] = static_cast<limb>(sum);
        sum = static_cast<wide>(t[2 * i + 1]) + static_cast<limb>(sq >> 64) +
              static_cast<limb>(sum >> 64);
        t[2 * i + 1] = static_cast<limb>(sum);
        c = static_cast<limb>(sum >> 64);
    }
    reduce(r);
}

}  // namespace bignum_detail
