// Growable arrays of 32-bit units that wipe every unit before releasing it.
#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>

#include "vlong.h"

flex_unit::flex_unit() : a(nullptr), z(0), n(0) {}

// Wipes the whole capacity z, not only the n used units, because units above n can still hold
// values from before a trim or clear.
flex_unit::~flex_unit() {
    if (a) OPENSSL_cleanse(a, z * sizeof(unit));
    delete[] a;
}

// Takes ownership of an array allocated with new[] and wipes and frees the old one. The used count
// is then trimmed past high zero units, so the caller may pass a count that is too large.
void flex_unit::adopt(unit* units, unsigned capacity, unsigned used) {
    if (a) OPENSSL_cleanse(a, z * sizeof(unit));
    delete[] a;
    a = units;
    z = capacity;
    n = used;
    normalize();
}

void flex_unit::normalize() {
    while (n > 0 && a[n - 1] == 0) --n;
}

// This only grows the array. The used units are copied and the rest zero-filled before adopt wipes
// the old array.
void flex_unit::reserve(unsigned units) {
    if (units <= z) return;
    unit* grown = new unit[units];
    if (n) std::memcpy(grown, a, n * sizeof(unit));
    std::fill(grown + n, grown + units, 0u);
    const unsigned used = n;
    adopt(grown, units, used);
}

// A zero written at or past n would be a leading zero, so it is dropped. For example, with n = 2,
// set(5, 7) grows the array to six units, zeroes units 2 to 4 and sets n = 6.
void flex_unit::set(unsigned i, unit x) {
    if (i < n) {
        a[i] = x;
        if (x == 0 && i == n - 1) normalize();
        return;
    }
    if (x == 0) return;
    reserve(i + 1);
    std::fill(a + n, a + i, 0u);
    a[i] = x;
    n = i + 1;
}

void flex_unit::clear() {
    if (n) OPENSSL_cleanse(a, n * sizeof(unit));
    n = 0;
}

// Keeps x times y modulo 2 to the power keep, in limit = ceil(keep / 32) units; keep = 40 gives
// two units, with the top one masked to its low 8 bits. Each step fits in 64 bits, because
// (2^32-1)^2 plus two 32-bit terms is at most 2^64-1.
void flex_unit::fast_mul(const flex_unit& x, const flex_unit& y, unsigned keep) {
    const unsigned limit = (keep + 31) / 32;
    unit* product = new unit[limit > 0 ? limit : 1];
    std::fill(product, product + limit, 0u);
    for (unsigned i = 0; i < x.n && i < limit; ++i) {
        const std::uint64_t xi = x.a[i];
        std::uint64_t carry = 0;
        unsigned j = 0;
        for (; j < y.n && i + j < limit; ++j) {
            const std::uint64_t t = xi * y.a[j] + product[i + j] + carry;
            product[i + j] = static_cast<unit>(t);
            carry = t >> 32;
        }
        if (i + j < limit) product[i + j] = static_cast<unit>(carry);
    }
    if (keep % 32 != 0 && limit > 0) product[limit - 1] &= (unit(1) << (keep % 32)) - 1;
    adopt(product, limit > 0 ? limit : 1, limit);
}
