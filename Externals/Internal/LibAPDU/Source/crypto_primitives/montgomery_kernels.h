// Montgomery multiplication and squaring kernels on 64-bit limbs (private to MontgomeryWords).
//
// Both kernels scan products column by column: every partial product of a column goes into a
// three-limb accumulator (128 bits plus an overflow limb), interleaved with the column's
// reduction terms q[j] m[k-j], so that one pass both multiplies and reduces. A square sums each
// column's cross products a[i] a[k-i] (i < k-i) once and doubles them.
//
// The column code is written once. Given compile-time column and size indices it unrolls
// completely (the fixed sizes the key agreement uses); given run-time ones it loops. There is
// no branch or address that depends on the operands' values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace bignum_detail {

typedef std::uint64_t limb;
__extension__ typedef unsigned __int128 wide;

// The modulus and what its kernels need: -m^-1 mod 2^64 and 2 n limbs of scratch for the
// quotient digits and the low half of the result.
struct ModulusWords {
    const limb* m;
    std::size_t n;
    limb m0inv;
    limb* scratch;
};

typedef void (*ProductKernel)(limb* r, const limb* a, const limb* b, const ModulusWords& modulus);
typedef void (*SquareKernel)(limb* r, const limb* a, const ModulusWords& modulus);

// r = a b 2^(-64 n) mod m and r = a^2 2^(-64 n) mod m for a, b below m; r may be a or b. The
// kernels for 16, 24 and 32 limbs are unrolled; every other size gets the looping one.
ProductKernel productKernel(std::size_t n);
SquareKernel squareKernel(std::size_t n);

namespace kernel {

#define LIBAPDU_KERNEL_INLINE inline __attribute__((always_inline))

template <std::size_t V>
using Index = std::integral_constant<std::size_t, V>;

// A column sum: 128 bits and an overflow limb.
struct Accumulator {
    limb c0 = 0;
    limb c1 = 0;
    limb c2 = 0;

    LIBAPDU_KERNEL_INLINE void add(limb x, limb y) { add(static_cast<wide>(x) * y, 0); }

    LIBAPDU_KERNEL_INLINE void add(wide x, limb overflow) {
        wide low = (static_cast<wide>(c1) << 64) | c0;
        c2 += overflow + __builtin_add_overflow(low, x, &low);
        c0 = static_cast<limb>(low);
        c1 = static_cast<limb>(low >> 64);
#if defined(__clang__)
        // Clang would otherwise regroup a column's additions, summing the low limbs apart
        // and holding every product meanwhile, which spills most of them to the stack. The
        // empty statement emits nothing; it only keeps each addition where it stands.
        __asm__("" : "+r"(c0), "+r"(c1), "+r"(c2));
#endif
    }

    LIBAPDU_KERNEL_INLINE void add(const Accumulator& x) {
        add((static_cast<wide>(x.c1) << 64) | x.c0, x.c2);
    }

    // The sum added to itself: one carry chain, cheaper than shifting three limbs.
    LIBAPDU_KERNEL_INLINE void doubleIt() {
        wide low = (static_cast<wide>(c1) << 64) | c0;
        c2 += c2 + __builtin_add_overflow(low, low, &low);
        c0 = static_cast<limb>(low);
        c1 = static_cast<limb>(low >> 64);
    }

    // Moves on to the next column: the low limb has been settled.
    LIBAPDU_KERNEL_INLINE void nextColumn() {
        c0 = c1;
        c1 = c2;
        c2 = 0;
    }
};

// Calls f(j) for j in [first, end): a loop for run-time bounds, straight-line code for
// compile-time ones.
template <class F>
LIBAPDU_KERNEL_INLINE void forEach(std::size_t first, std::size_t end, F f) {
    for (std::size_t j = first; j < end; ++j) f(j);
}

template <std::size_t First, class F, std::size_t... J>
LIBAPDU_KERNEL_INLINE void forEachUnrolled(F& f, std::index_sequence<J...>) {
    (f(First + J), ...);
}

template <std::size_t First, std::size_t End, class F>
LIBAPDU_KERNEL_INLINE void forEach(Index<First>, Index<End>, F f) {
    forEachUnrolled<First>(f, std::make_index_sequence<(End > First ? End - First : 0)>());
}

// Limb ranges of column k for n-limb operands, as constants when k and n are. Products a[j]
// b[k-j] have j in [firstLimb, productEnd); cross products of a square have i in
// [firstLimb, crossEnd); reduction terms q[j] m[k-j] have j in [firstLimb, settledEnd), all
// but the newest digit's below n (it comes from the column just before) and all from n on.
constexpr std::size_t firstLimb(std::size_t k, std::size_t n) { return k < n ? 0 : k - n + 1; }
constexpr std::size_t productEnd(std::size_t k, std::size_t n) { return k < n ? k + 1 : n; }
constexpr std::size_t crossEnd(std::size_t k, std::size_t) { return (k + 1) / 2; }
constexpr std::size_t settledEnd(std::size_t k, std::size_t n) {
    return k < n ? (k > 0 ? k - 1 : 0) : n;
}

template <std::size_t K, std::size_t N>
constexpr Index<firstLimb(K, N)> firstLimb(Index<K>, Index<N>) { return {}; }
template <std::size_t K, std::size_t N>
constexpr Index<productEnd(K, N)> productEnd(Index<K>, Index<N>) { return {}; }
template <std::size_t K, std::size_t N>
constexpr Index<crossEnd(K, N)> crossEnd(Index<K>, Index<N>) { return {}; }
template <std::size_t K, std::size_t N>
constexpr Index<settledEnd(K, N)> settledEnd(Index<K>, Index<N>) { return {}; }

// One product and its modulus; q holds the quotient digits, t the low result limbs.
struct Operands {
    const limb* a;
    const limb* b;
    const limb* m;
    limb m0inv;
    limb* __restrict q;
    limb* __restrict t;
};

// Settles column k: adds its reduction terms q[j] m[k-j] to the column's own sum, then adds
// the sum to the carried one; below n it picks the quotient digit that clears the column's low
// limb, from n on it emits a result limb. The carried sum, which chains the columns, takes
// only a few additions per column, so the processor works on several columns' sums at once;
// the terms of the newest digit go straight to the carried sum, as the next digit waits for
// them anyway.
template <class Column, class Size>
LIBAPDU_KERNEL_INLINE void reduceColumn(Accumulator& carried, Accumulator& sum, const Operands& o,
                                        Column k, Size n) {
    forEach(firstLimb(k, n), settledEnd(k, n),
            [&](std::size_t j) __attribute__((always_inline)) { sum.add(o.q[j], o.m[k - j]); });
    if (k < n) {
        if (k > 0) carried.add(o.q[k - 1], o.m[1]);
        carried.add(sum);
        o.q[k] = carried.c0 * o.m0inv;
        carried.add(o.q[k], o.m[0]);
    } else {
        carried.add(sum);
        o.t[k - n] = carried.c0;
    }
    carried.nextColumn();
}

template <class Column, class Size>
LIBAPDU_KERNEL_INLINE void productColumn(Accumulator& carried, const Operands& o, Column k,
                                         Size n) {
    Accumulator sum;
    forEach(firstLimb(k, n), productEnd(k, n),
            [&](std::size_t j) __attribute__((always_inline)) { sum.add(o.a[j], o.b[k - j]); });
    reduceColumn(carried, sum, o, k, n);
}

template <class Column, class Size>
LIBAPDU_KERNEL_INLINE void squareColumn(Accumulator& carried, const Operands& o, Column k,
                                        Size n) {
    Accumulator sum;
    forEach(firstLimb(k, n), crossEnd(k, n),
            [&](std::size_t i) __attribute__((always_inline)) { sum.add(o.a[i], o.a[k - i]); });
    sum.doubleIt();
    if (k % 2 == 0) sum.add(o.a[k / 2], o.a[k / 2]);
    reduceColumn(carried, sum, o, k, n);
}

// r = t - m when t (with the carry limb above it) is at least m, else t; both computed, one
// kept by mask. `difference` is n limbs of scratch; r may be t.
template <class Size>
LIBAPDU_KERNEL_INLINE void subtractModulusIfNotBelow(limb* r, const limb* t, limb carry,
                                                     const limb* m, Size n, limb* difference) {
    limb borrow = 0;
    for (std::size_t i = 0; i < n; ++i) {
        limb d;
        const limb b1 = __builtin_sub_overflow(t[i], m[i], &d);
        const limb b2 = __builtin_sub_overflow(d, borrow, &difference[i]);
        borrow = b1 | b2;
    }
    // Keep t when it was below m: a borrow out of the top that the carry limb does not cover.
    const limb keepT = 0 - (borrow & ~carry & 1);
    for (std::size_t i = 0; i < n; ++i) r[i] = (t[i] & keepT) | (difference[i] & ~keepT);
}

// After the last column the carried sum holds the top result limb and the carry above it.
template <class Size>
LIBAPDU_KERNEL_INLINE void finish(limb* r, const Accumulator& carried, const Operands& o,
                                  const limb* m, Size n) {
    o.t[n - 1] = carried.c0;
    subtractModulusIfNotBelow(r, o.t, carried.c1, m, n, o.q);
}

LIBAPDU_KERNEL_INLINE Operands operands(const limb* a, const limb* b, const ModulusWords& modulus) {
    return Operands{a, b, modulus.m, modulus.m0inv, modulus.scratch, modulus.scratch + modulus.n};
}

template <std::size_t N, std::size_t... K>
LIBAPDU_KERNEL_INLINE void productColumns(Accumulator& carried, const Operands& o,
                                          std::index_sequence<K...>) {
    (productColumn(carried, o, Index<K>(), Index<N>()), ...);
}

template <std::size_t N, std::size_t... K>
LIBAPDU_KERNEL_INLINE void squareColumns(Accumulator& carried, const Operands& o,
                                         std::index_sequence<K...>) {
    (squareColumn(carried, o, Index<K>(), Index<N>()), ...);
}

template <std::size_t N>
void productFixed(limb* r, const limb* a, const limb* b, const ModulusWords& modulus) {
    const Operands o = operands(a, b, modulus);
    Accumulator carried;
    productColumns<N>(carried, o, std::make_index_sequence<2 * N - 1>());
    finish(r, carried, o, modulus.m, Index<N>());
}

template <std::size_t N>
void squareFixed(limb* r, const limb* a, const ModulusWords& modulus) {
    const Operands o = operands(a, a, modulus);
    Accumulator carried;
    squareColumns<N>(carried, o, std::make_index_sequence<2 * N - 1>());
    finish(r, carried, o, modulus.m, Index<N>());
}

#undef LIBAPDU_KERNEL_INLINE

}  // namespace kernel
}  // namespace bignum_detail
