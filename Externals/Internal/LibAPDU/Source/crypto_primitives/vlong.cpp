// Signed integers with copy-on-write sharing of their magnitudes.
#include "vlong.h"

vlong::vlong(unsigned x) : value(new vlong_value), negative(0) { value->init(x); }

vlong::vlong(const vlong& x) : value(x.value), negative(x.negative) { ++value->share; }

// Byte i lands at position length - 1 - i from the low end, so with five bytes bytes[0] fills the
// low byte of unit 1 and bytes[4] the low byte of unit 0. Each byte is ORed into its unit, and
// leading zero bytes add no units.
vlong::vlong(const unsigned char* bytes, unsigned length) : value(new vlong_value), negative(0) {
    if (!bytes) return;
    // The last byte is the least significant; a short top unit keeps its high bytes zero.
    for (unsigned i = 0; i < length; ++i) {
        const unsigned position = length - 1 - i;
        const unsigned index = position / 4;
        const flex_unit::unit shifted = static_cast<flex_unit::unit>(bytes[i])
                                        << (8 * (position % 4));
        value->set(index, value->get(index) | shifted);
    }
}

// A share of 0 means this object is the last holder, so only then is the value freed.
vlong::~vlong() {
    if (value->share > 0)
        --value->share;
    else
        delete value;
}

// When both already hold the same value, only the sign is copied: releasing first could free a
// value held by this object alone before it is taken up again.
vlong& vlong::operator=(const vlong& x) {
    if (x.value == value) {
        negative = x.negative;
        return *this;
    }
    if (value->share > 0)
        --value->share;
    else
        delete value;
    value = x.value;
    ++value->share;
    negative = x.negative;
    return *this;
}

// A shared value is left to its other holders with one share fewer, and this object takes a fresh
// copy.
void vlong::docopy() {
    if (value->share == 0) return;
    --value->share;
    vlong_value* own = new vlong_value;
    own->copy(*value);
    value = own;
}

// Zero is never negative, so a result of -0 compares and prints as 0.
void vlong::setSign(bool isNegative) { negative = isNegative && !value->is_zero() ? 1 : 0; }

bool vlong::is_zero() const { return value->is_zero(); }

bool vlong::is_neg() const { return negative != 0; }

bool vlong::is_even() const { return (value->get(0) & 1u) == 0; }

vlong::operator unsigned() const { return value->get(0); }

// Signs decide first; for two negatives the magnitude order flips, so -5 against -3 gives -1.
int vlong::cf(const vlong& x) const {
    const bool neg = is_neg() && !is_zero();
    const bool xNeg = x.is_neg() && !x.is_zero();
    if (neg != xNeg) return neg ? -1 : 1;
    const int magnitude = value->cf(*x.value);
    return neg ? -magnitude : magnitude;
}

unsigned vlong::size() const { return 4 * value->count(); }

// With opposite signs the smaller magnitude comes off the larger and the result takes the larger
// one's sign: 3 + (-5) makes 5 - 3 = 2 with the addend's sign, -2. Equal magnitudes give 0, which
// setSign keeps non-negative.
vlong& vlong::operator+=(const vlong& x) {
    const vlong addend = x;  // keeps x's value alive and unchanged if x is this object
    docopy();
    if (negative == addend.negative || addend.is_zero()) {
        value->add(*addend.value);
    } else if (value->cf(*addend.value) >= 0) {
        value->subtract(*addend.value);
    } else {
        vlong_value* larger = new vlong_value;
        larger->copy(*addend.value);
        larger->subtract(*value);
        delete value;
        value = larger;
        negative = addend.negative;
    }
    setSign(negative != 0);
    return *this;
}

// Opposite signs add magnitudes, 5 - (-3) = 8. For 3 - 5 the magnitude becomes 2 and the sign
// flips to give -2.
vlong& vlong::operator-=(const vlong& x) {
    const vlong subtrahend = x;
    docopy();
    if (negative != subtrahend.negative) {
        value->add(*subtrahend.value);
    } else if (value->cf(*subtrahend.value) >= 0) {
        value->subtract(*subtrahend.value);
    } else {
        // Operands exchanged: the sign flips.
        vlong_value* larger = new vlong_value;
        larger->copy(*subtrahend.value);
        larger->subtract(*value);
        delete value;
        value = larger;
        negative = 1 - negative;
    }
    setSign(negative != 0);
    return *this;
}

vlong vlong::operator<<(unsigned bits) const {
    vlong result = *this;
    result.docopy();
    result.value->shl(bits);
    return result;
}

// The magnitude is shifted, so a negative value rounds toward zero: -3 >> 1 is -1, and -1 >> 1 is
// 0 without a sign.
vlong vlong::operator>>(unsigned bits) const {
    vlong result = *this;
    result.docopy();
    result.value->shr(bits);
    result.setSign(result.negative != 0);
    return result;
}

vlong operator+(const vlong& x, const vlong& y) {
    vlong result = x;
    result += y;
    return result;
}

vlong operator-(const vlong& x, const vlong& y) {
    vlong result = x;
    result -= y;
    return result;
}

vlong operator*(const vlong& x, const vlong& y) {
    vlong result;
    result.value->mul(*x.value, *y.value);
    result.setSign(x.is_neg() != y.is_neg());
    return result;
}

vlong operator/(const vlong& x, const vlong& y) {
    vlong quotient;
    vlong remainder;
    quotient.value->divide(*x.value, *y.value, *remainder.value);
    quotient.setSign(x.is_neg() != y.is_neg());
    return quotient;
}

// For -7 % 2 the magnitudes give 1, signed like the dividend: -1.
vlong operator%(const vlong& x, const vlong& y) {
    vlong quotient;
    vlong remainder;
    quotient.value->divide(*x.value, *y.value, *remainder.value);
    remainder.setSign(x.is_neg());
    return remainder;
}

// Only a's coefficient is tracked: i a = b and j a = c modulo m. For a = 3, m = 7 the pairs (b, c)
// run (7, 3), (3, 1), (1, 0) and i ends at -2, to which m is added once to give 5, and 3 * 5 = 15
// = 1 mod 7.
vlong modinv(const vlong& a, const vlong& m) {
    vlong i = 0;
    vlong j = 1;
    vlong b = m;
    vlong c = a;
    while (!c.is_zero()) {
        const vlong q = b / c;
        const vlong r = b - q * c;
        b = c;
        c = r;
        const vlong t = j;
        j = i - j * q;
        i = t;
    }
    if (i.is_neg()) i += m;
    return i;
}

// With y zero the loop does not run and x comes back unchanged. Because % keeps the dividend's
// sign, a negative input can leave a negative result.
vlong gcd(const vlong& x, const vlong& y) {
    vlong a = x;
    vlong b = y;
    while (!b.is_zero()) {
        const vlong r = a % b;
        a = b;
        b = r;
    }
    return a;
}
