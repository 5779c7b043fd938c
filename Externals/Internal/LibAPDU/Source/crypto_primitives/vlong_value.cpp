// Magnitude arithmetic on 32-bit units: the steps behind vlong's operators.
#include <algorithm>
#include <cstring>

#include "vlong.h"
#include "wiped_buffer.h"

namespace {

typedef flex_unit::unit unit;

// Probes from bit 31 down; 0x00010000 gives 15 and 0 gives 32.
unsigned leadingZeros(unit x) {
    unsigned count = 0;
    for (unit probe = 0x80000000u; probe && !(x & probe); probe >>= 1) ++count;
    return count;
}

}  // namespace

// Two units with a top unit of 1 give 64 - 31 = 33 bits.
unsigned vlong_value::bits() const { return n == 0 ? 0 : 32 * n - leadingZeros(a[n - 1]); }

unsigned vlong_value::leading_zeros() const { return n == 0 ? 0 : leadingZeros(a[n - 1]); }

bool vlong_value::test(unsigned bit) const { return (get(bit / 32) >> (bit % 32)) & 1u; }

int vlong_value::cf(const vlong_value& x) const {
    // Comparing unit counts first orders magnitudes only when neither value keeps a zero top unit.
    if (n != x.n) return n > x.n ? 1 : -1;
    for (unsigned i = n; i-- > 0;)
        if (a[i] != x.a[i]) return a[i] > x.a[i] ? 1 : -1;
    return 0;
}

void vlong_value::init(unit x) {
    clear();
    set(0, x);
}

void vlong_value::copy(const vlong_value& x) {
    // Without this, clear() would empty x before it is read.
    if (&x == this) return;
    clear();
    reserve(x.n);
    if (x.n) std::memcpy(a, x.a, x.n * sizeof(unit));
    n = x.n;
}

void vlong_value::shl() { shl(1); }

void vlong_value::shr() { shr(1); }

void vlong_value::shl(unsigned count) {
    if (n == 0 || count == 0) return;
    const unsigned words = count / 32;
    const unsigned shift = count % 32;
    reserve(n + words + 1);
    a[n + words] = 0;
    // Runs from the top so each unit is read before a shifted copy overwrites it. Count 40 gives
    // words 1, shift 8: unit i moves to i+1 and its top 8 bits are ORed into i+2.
    for (unsigned i = n; i-- > 0;) {
        const unit v = a[i];
        // Shift 0 skips the right shift, since shifting a 32-bit unit by 32 is undefined.
        a[i + words + 1] |= shift ? v >> (32 - shift) : 0;
        a[i + words] = v << shift;
    }
    std::fill(a, a + words, 0u);
    n += words + 1;
    normalize();
}

void vlong_value::shr(unsigned count) {
    const unsigned words = count / 32;
    const unsigned shift = count % 32;
    // Also covers an empty value, where n is 0.
    if (words >= n) {
        clear();
        return;
    }
    // Runs upward, reading only units not yet overwritten. Count 33 gives words 1, shift 1: unit i
    // takes unit i+1 shifted right by 1, topped by the low bit of unit i+2.
    for (unsigned i = 0; i + words < n; ++i) {
        const unit low = a[i + words] >> shift;
        const unit high = (shift && i + words + 1 < n) ? a[i + words + 1] << (32 - shift) : 0;
        a[i] = low | high;
    }
    std::fill(a + n - words, a + n, 0u);
    n -= words;
    normalize();
}

void vlong_value::add(const vlong_value& x) {
    const unsigned longest = std::max(n, x.n);
    reserve(longest + 1);
    // Zeroes this value's units from n up to the carry unit, so a shorter this adds as zeros.
    std::fill(a + n, a + longest + 1, 0u);
    // Two units plus a carry stay below 2^33, so the accumulator cannot overflow.
    std::uint64_t carry = 0;
    for (unsigned i = 0; i < longest; ++i) {
        carry += static_cast<std::uint64_t>(a[i]) + x.get(i);
        a[i] = static_cast<unit>(carry);
        carry >>= 32;
    }
    a[longest] = static_cast<unit>(carry);
    n = longest + 1;
    normalize();
}

void vlong_value::subtract(const vlong_value& x) {
    // Only this value's units are walked and a final borrow is dropped, so the result holds only
    // when x is not larger than this.
    std::uint64_t borrow = 0;
    for (unsigned i = 0; i < n; ++i) {
        const std::uint64_t d = static_cast<std::uint64_t>(a[i]) - x.get(i) - borrow;
        a[i] = static_cast<unit>(d);
        // A negative step wraps with bit 32 set: 0 - 1 gives unit 0xFFFFFFFF and borrow 1.
        borrow = (d >> 32) & 1;
    }
    normalize();
}

void vlong_value::mul(const vlong_value& x, const vlong_value& y) {
    // An a-bit times a b-bit value has at most a + b bits.
    fast_mul(x, y, x.bits() + y.bits());
}

// Long division on whole 32-bit units (Knuth, TAOCP 4.3.1, algorithm D): the quotient and the
// remainder are those of the shift-and-subtract definition, but each step settles 32 quotient
// bits instead of one.
void vlong_value::divide(const vlong_value& x, const vlong_value& y, vlong_value& remainder) {
    if (y.n == 0) throw vlong_error("division by zero");
    if (x.cf(y) < 0) {
        remainder.copy(x);
        clear();
        return;
    }
    const unsigned ny = y.n;
    const unsigned nx = x.n;
    // x is at least y here, so the quotient needs nx - ny + 1 units.
    bignum_detail::WipedBuffer<unit> q(nx - ny + 1);

    if (ny == 1) {
        const std::uint64_t d = y.a[0];
        std::uint64_t r = 0;
        for (unsigned i = nx; i-- > 0;) {
            // r stays below d, so cur / d fits a unit: r 1, unit 0, d 3 give 0x55555555 with r 1.
            const std::uint64_t cur = (r << 32) | x.a[i];
            q[i] = static_cast<unit>(cur / d);
            r = cur % d;
        }
        remainder.init(static_cast<unit>(r));
    } else {
        // Normalise so that the divisor's top bit is set; the quotient estimates are then at
        // most two too large.
        const unsigned s = leadingZeros(y.a[ny - 1]);
        bignum_detail::WipedBuffer<unit> u(nx + 1);
        bignum_detail::WipedBuffer<unit> v(ny);
        for (unsigned i = ny; i-- > 0;)
            v[i] = (y.a[i] << s) | (s && i ? y.a[i - 1] >> (32 - s) : 0);
        u[nx] = s ? x.a[nx - 1] >> (32 - s) : 0;
        for (unsigned i = nx; i-- > 0;)
            u[i] = (x.a[i] << s) | (s && i ? x.a[i - 1] >> (32 - s) : 0);

        const std::uint64_t base = std::uint64_t(1) << 32;
        for (unsigned j = nx - ny + 1; j-- > 0;) {
            const std::uint64_t top = (static_cast<std::uint64_t>(u[j + ny]) << 32) | u[j + ny - 1];
            std::uint64_t qhat = top / v[ny - 1];
            std::uint64_t rhat = top % v[ny - 1];
            // Once rhat reaches 2^32 the second-unit test can no longer hold, so the loop stops.
            while (qhat >= base || qhat * v[ny - 2] > ((rhat << 32) | u[j + ny - 2])) {
                --qhat;
                rhat += v[ny - 1];
                if (rhat >= base) break;
            }
            // u[j .. j+ny] -= qhat * v
            std::int64_t borrow = 0;
            std::uint64_t carry = 0;
            // carry holds the product's high part and borrow the subtraction's; both feed the next
            // unit.
            for (unsigned i = 0; i < ny; ++i) {
                const std::uint64_t p = qhat * v[i] + carry;
                carry = p >> 32;
                const std::int64_t t = static_cast<std::int64_t>(u[i + j]) - borrow -
                                       static_cast<std::int64_t>(p & 0xFFFFFFFFu);
                u[i + j] = static_cast<unit>(t);
                borrow = t < 0 ? 1 : 0;
            }
            const std::int64_t t =
                static_cast<std::int64_t>(u[j + ny]) - borrow - static_cast<std::int64_t>(carry);
            u[j + ny] = static_cast<unit>(t);
            if (t < 0) {
                // The estimate was one too large: add the divisor back.
                --qhat;
                std::uint64_t c = 0;
                for (unsigned i = 0; i < ny; ++i) {
                    c += static_cast<std::uint64_t>(u[i + j]) + v[i];
                    u[i + j] = static_cast<unit>(c);
                    c >>= 32;
                }
                // The top carry is dropped; it cancels the wrap left by the negative subtraction.
                u[j + ny] = static_cast<unit>(u[j + ny] + c);
            }
            q[j] = static_cast<unit>(qhat);
        }
        unit* r = new unit[ny];
        // Undoes the shift by s; u[i + 1] exists because u has nx + 1 units.
        for (unsigned i = 0; i < ny; ++i) r[i] = (u[i] >> s) | (s ? u[i + 1] << (32 - s) : 0);
        remainder.adopt(r, ny, ny);
    }
    // q is wiped when it leaves scope, so its units are copied out first.
    unit* quotient = new unit[q.size()];
    std::memcpy(quotient, q.data(), q.size() * sizeof(unit));
    adopt(quotient, static_cast<unsigned>(q.size()), static_cast<unsigned>(q.size()));
}
