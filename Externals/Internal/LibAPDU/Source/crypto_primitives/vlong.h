// Big-number arithmetic for the Diffie-Hellman key agreement of the Vuvizoduv secure
// messaging: arrays of 32-bit units, a shared magnitude, a signed copy-on-write integer,
// Montgomery arithmetic for one odd modulus, and modular exponentiation on top.
//
// A number and the copies that share its value must stay on one thread. Every unit is wiped
// before its memory is released, so exponents and intermediate values do not linger.
#pragma once

#include <cstdint>
#include <stdexcept>

// Arithmetic outside the contract: division by zero, a modulus that is not odd or not above 1,
// a negative exponent. The modulus comes from the card, so callers treat this as a malformed
// answer.
class vlong_error : public std::domain_error {
public:
    using std::domain_error::domain_error;
};

// Unsigned 32-bit units, least significant first. The unit at count() - 1 is never zero, so
// zero has no units at all.
class flex_unit {
public:
    typedef std::uint32_t unit;

    flex_unit();
    ~flex_unit();
    flex_unit(const flex_unit&) = delete;
    flex_unit& operator=(const flex_unit&) = delete;

    unsigned count() const { return n; }
    // Units at or beyond count() read as 0.
    unit get(unsigned i) const { return i < n ? a[i] : 0; }
    // Grows for a non-zero unit beyond the top; a zero written at the top lowers the count.
    void set(unsigned i, unit x);
    // Makes room for at least `units` units.
    void reserve(unsigned units);
    // Sets the number to zero and wipes the units that held it.
    void clear();
    // this = (x * y) mod 2^keep, by schoolbook multiplication computing only the units the
    // kept bits need. x or y may be this object.
    void fast_mul(const flex_unit& x, const flex_unit& y, unsigned keep);

protected:
    // Drops zero units at the top.
    void normalize();
    // Takes over `units` (of capacity `capacity`, `used` in use), wiping and freeing the old.
    void adopt(unit* units, unsigned capacity, unsigned used);

    unit* a;     // the units
    unsigned z;  // units allocated
    unsigned n;  // units in use
};

// A non-negative magnitude that several vlong objects may share.
class vlong_value : public flex_unit {
public:
    vlong_value() : share(0) {}

    // vlong holders besides the first (0: one holder).
    unsigned share;

    bool is_zero() const { return n == 0; }
    // Lowest unit.
    explicit operator unsigned() const { return get(0); }
    // Number of significant bits (0 for zero).
    unsigned bits() const;
    // Zero bits above the top set bit in the top unit (0 for zero).
    unsigned leading_zeros() const;
    bool test(unsigned bit) const;
    // -1, 0 or 1 as this is below, equal to or above x.
    int cf(const vlong_value& x) const;

    void init(unit x);
    void copy(const vlong_value& x);
    void shl();
    void shr();
    void shl(unsigned count);
    void shr(unsigned count);
    void add(const vlong_value& x);
    // this -= x; this must not be below x.
    void subtract(const vlong_value& x);
    // this = x * y, the full product.
    void mul(const vlong_value& x, const vlong_value& y);
    // this = x / y and remainder = x % y; throws vlong_error when y is zero. The arguments
    // may not be this object or each other.
    void divide(const vlong_value& x, const vlong_value& y, vlong_value& remainder);
};

// A signed integer whose copies share their magnitude until one of them changes.
class vlong {
public:
    vlong(unsigned x = 0);
    vlong(const vlong& x);
    // The non-negative number whose big-endian representation the bytes are.
    vlong(const unsigned char* bytes, unsigned length);
    ~vlong();
    vlong& operator=(const vlong& x);

    vlong& operator+=(const vlong& x);
    vlong& operator-=(const vlong& x);
    vlong operator<<(unsigned bits) const;
    vlong operator>>(unsigned bits) const;

    bool is_zero() const;
    bool is_neg() const;
    bool is_even() const;
    // Lowest unit of the magnitude.
    explicit operator unsigned() const;
    // -1, 0 or 1 as this is below, equal to or above x.
    int cf(const vlong& x) const;

    // Bytes occupied by the units in use: 4 per unit, 0 for zero.
    unsigned size() const;
    // Zero-fills the output, then, if it holds at least size() bytes, writes the magnitude
    // big-endian and right-aligned.
    void to_hex(unsigned char* output, unsigned length) const;

    static vlong from_hex(const unsigned char* bytes, unsigned length);
    // Hexadecimal text, most significant digit first; a character that is no hex digit
    // counts as 0.
    static vlong from_ascii(const char* text);
    // The text's bytes big-endian, followed by zero bytes up to `length` bytes in all (a
    // longer text is cut to `length`).
    static vlong from_str(const char* text, unsigned length);
    static unsigned char2hex(char c);
    // Reverses a byte string in place (big-endian to little-endian and back).
    static void reverse(unsigned char* bytes, unsigned length);
    // Upper-case hexadecimal, 8 digits per unit, then the suffix, to standard output.
    void print(const char* suffix) const;

    friend vlong operator+(const vlong& x, const vlong& y);
    friend vlong operator-(const vlong& x, const vlong& y);
    friend vlong operator*(const vlong& x, const vlong& y);
    // Quotient truncated toward zero; the remainder takes the dividend's sign. Both throw
    // vlong_error for a zero divisor.
    friend vlong operator/(const vlong& x, const vlong& y);
    friend vlong operator%(const vlong& x, const vlong& y);
    friend bool operator<(const vlong& x, const vlong& y) { return x.cf(y) < 0; }
    friend bool operator>=(const vlong& x, const vlong& y) { return x.cf(y) >= 0; }

    friend class monty;

private:
    // Gives this object a value of its own before it is changed.
    void docopy();
    void setSign(bool isNegative);

    vlong_value* value;
    int negative;
};

// a^-1 mod m by the extended Euclidean algorithm, for a and m coprime.
vlong modinv(const vlong& a, const vlong& m);
vlong gcd(const vlong& x, const vlong& y);

// Montgomery arithmetic modulo one odd m above 1, with R = 2^N the least power of two not
// below m, Rinv = R^-1 mod m and nPrime = -m^-1 mod R.
class monty {
public:
    // Throws vlong_error unless m is odd and above 1.
    explicit monty(const vlong& m);

    // x = x * y * R^-1 mod m, for x and y below m.
    void mul(vlong& x, const vlong& y);
    // x^e mod m for any non-negative x; e = 0 gives 1. Throws vlong_error for negative e.
    vlong exp(const vlong& x, const vlong& e);

private:
    // Works out nPrime and Rinv on the first bit-level product.
    void prepareBitLevel();

    vlong R, Rinv, m, nPrime, T, k;
    unsigned N;
};

// x^e mod m through monty; throws vlong_error for a modulus that is zero, one or even.
vlong modexp(const vlong& x, const vlong& e, const vlong& m);
