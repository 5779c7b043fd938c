// Montgomery arithmetic and modular exponentiation against OpenSSL's BN_mod_exp and a plain
// square-and-multiply, and the refusal of moduli the Montgomery method cannot serve.
#include <gtest/gtest.h>

#include <vector>

#include "bignum_test_support.h"

namespace {

using namespace crypto_test;

// Right-to-left square-and-multiply with a division after every product.
vlong plainModexp(const vlong& x, const vlong& e, const vlong& m) {
    // Starting from 1 % m makes the result 0 for m = 1. Trace for 4^13 mod 497, where 13 = 1101b:
    // bit 1 gives result 4 and base 16; bit 0 gives base 256; bit 1 gives result 1024 mod 497 = 30
    // and base 65536 mod 497 = 429; bit 1 gives result 12870 mod 497 = 445.
    vlong result = vlong(1) % m;
    vlong base = x % m;
    vlong exponent = e;
    while (!exponent.is_zero()) {
        if (!exponent.is_even()) result = (result * base) % m;
        base = (base * base) % m;
        exponent = exponent >> 1;
    }
    return result;
}

TEST(Modexp, SmallExamples) {
    // 445 is 0x1BD, which vlongHex shows as 01BD.
    EXPECT_EQ(static_cast<unsigned>(modexp(4, 13, 497)), 445u);
    EXPECT_EQ(vlongHex(modexp(4, 13, 497)), "01BD");
    // A zero exponent gives 1, even with a zero base.
    EXPECT_EQ(vlongHex(modexp(vlong::from_ascii("123456789"), 0, 497)), "01");
    EXPECT_EQ(vlongHex(modexp(0, 0, 3)), "01");
    // A base equal to the modulus reduces to zero.
    EXPECT_TRUE(modexp(497, 5, 497).is_zero());
    EXPECT_TRUE(modexp(0, 7, 497).is_zero());
    // 3 is the smallest modulus accepted; bases 2 and 5 both give 2.
    EXPECT_EQ(vlongHex(modexp(2, 1, 3)), "02");
    EXPECT_EQ(vlongHex(modexp(5, 3, 3)), "02");
}

TEST(Modexp, RefusesModuliThatAreZeroOneOrEvenAndNegativeExponents) {
    // The refused moduli are 0, 1, the even values 2 and 2^1024, and the negative -7; a negative
    // exponent is also refused, and monty refuses the even modulus 10 on its own.
    EXPECT_THROW(modexp(4, 13, 0), vlong_error);
    EXPECT_THROW(modexp(4, 13, 1), vlong_error);
    EXPECT_THROW(modexp(4, 13, 2), vlong_error);
    EXPECT_THROW(modexp(4, 13, vlong(1) << 1024), vlong_error);
    EXPECT_THROW(modexp(4, 13, vlong(0) - vlong(7)), vlong_error);
    EXPECT_THROW(modexp(4, vlong(0) - vlong(1), 7), vlong_error);
    EXPECT_THROW(monty(vlong(10)), vlong_error);
    // The exception is a domain_error, which callers may catch as such.
    try {
        modexp(4, 13, 0);
    } catch (const std::domain_error&) {
        SUCCEED();
    }
}

// Moduli sizes sit on both sides of common word and key sizes. Odd variants take a base longer
// than the modulus and even ones a shorter base; variants 0 and 1 use 160-bit exponents, while 2
// and 3 use full-length exponents.
TEST(Modexp, AgreesWithOpenSslOnRandomOddModuli) {
    Random random;
    BN_CTX* ctx = BN_CTX_new();
    const int modulusBits[] = {512, 513, 640, 767, 768, 1023, 1024, 1025, 1536, 2047, 2048};
    int round = 0;
    for (int bits : modulusBits)
        for (int variant = 0; variant < 4; ++variant, ++round) {
            const Bn m = randomBn(bits, true);
            // Bases above and below the modulus; 160-bit and full-length exponents.
            const Bn x = randomBn(variant % 2 ? bits + 1 + static_cast<int>(random.below(200))
                                              : bits - 1 - static_cast<int>(random.below(100)),
                                  false);
            const Bn e = randomBn(variant < 2 ? 160 : bits, false);
            Bn expected(BN_new());
            ASSERT_TRUE(BN_mod_exp(expected.get(), x.get(), e.get(), m.get(), ctx));
            SCOPED_TRACE(testing::Message() << bits << " bits, variant " << variant);
            EXPECT_EQ(vlongHex(modexp(fromBn(x.get()), fromBn(e.get()), fromBn(m.get()))),
                      bnHex(expected.get()));
        }
    BN_CTX_free(ctx);
}

TEST(Modexp, AgreesWithPlainSquareAndMultiply) {
    for (int i = 0; i < 6; ++i) {
        const vlong m = fromBn(randomBn(1024, true).get());
        const vlong e = fromBn(randomBn(160, false).get());
        const vlong below = fromBn(randomBn(1000, false).get());
        const vlong above = fromBn(randomBn(1100, false).get());
        // cf returning zero means the two values are equal.
        EXPECT_EQ(modexp(below, e, m).cf(plainModexp(below, e, m)), 0);
        EXPECT_EQ(modexp(above, e, m).cf(plainModexp(above, e, m)), 0);
    }
}

// Exponent and modulus sizes sit on either side of window and limb boundaries.
TEST(Modexp, ExponentsAtWindowAndLimbBoundaries) {
    Random random;
    BN_CTX* ctx = BN_CTX_new();
    const int exponentBits[] = {1, 2, 3, 5, 24, 25, 64, 65, 80, 81, 240, 241, 768, 769};
    const int modulusBits[] = {2, 3, 31, 32, 33, 63, 64, 65, 127, 128, 129, 300};
    for (int mb : modulusBits)
        for (int eb : exponentBits) {
            const Bn m = randomBn(mb, true);
            // modexp refuses a modulus of one, so such a draw is skipped.
            if (BN_is_one(m.get())) continue;
            // A base 5 bits wider than the modulus must first be reduced.
            const Bn x = randomBn(mb + 5, false);
            const Bn e = randomBn(eb, false);
            Bn expected(BN_new());
            ASSERT_TRUE(BN_mod_exp(expected.get(), x.get(), e.get(), m.get(), ctx));
            EXPECT_EQ(vlongHex(modexp(fromBn(x.get()), fromBn(e.get()), fromBn(m.get()))),
                      bnHex(expected.get()))
                << mb << " " << eb;
            // All-ones exponents use every window digit.
            Bn ones(BN_new());
            // Setting bit eb and subtracting 1 gives eb one bits; eb = 3 gives 8 - 1 = 7 = 111b.
            BN_set_bit(ones.get(), eb);
            BN_sub_word(ones.get(), 1);
            ASSERT_TRUE(BN_mod_exp(expected.get(), x.get(), ones.get(), m.get(), ctx));
            EXPECT_EQ(vlongHex(modexp(fromBn(x.get()), fromBn(ones.get()), fromBn(m.get()))),
                      bnHex(expected.get()));
        }
    BN_CTX_free(ctx);
}

// The group sizes of the key agreement, each with its unrolled kernels, at the ends of the
// base range and with exponents from one bit to all ones at full length.
TEST(Modexp, EdgeBasesAndExponentsAtTheGroupSizes) {
    // Each size gets seven bases: m - 1, m and m + 1 (which reduce to -1, 0 and 1), then 0, 1, 2,
    // and one random base longer than m squared. These meet five exponents: 1, 2, 3, a random
    // 160-bit value and 2^bits - 1.
    BN_CTX* ctx = BN_CTX_new();
    for (int bits : {1024, 1536, 2016, 2048}) {
        const Bn m = randomBn(bits, true);
        std::vector<Bn> bases;
        for (long offset : {-1L, 0L, 1L}) {
            // BN_dup copies m, and the copy is then moved one step down or up.
            Bn base(BN_dup(m.get()));
            if (offset < 0) BN_sub_word(base.get(), 1);
            if (offset > 0) BN_add_word(base.get(), 1);
            bases.push_back(std::move(base));
        }
        for (unsigned long small : {0ul, 1ul, 2ul}) {
            Bn base(BN_new());
            BN_set_word(base.get(), small);
            bases.push_back(std::move(base));
        }
        bases.push_back(randomBn(2 * bits + 3, false));
        std::vector<Bn> exponents;
        for (unsigned long small : {1ul, 2ul, 3ul}) {
            Bn e(BN_new());
            BN_set_word(e.get(), small);
            exponents.push_back(std::move(e));
        }
        exponents.push_back(randomBn(160, false));
        Bn ones(BN_new());
        BN_set_bit(ones.get(), bits);
        BN_sub_word(ones.get(), 1);
        exponents.push_back(std::move(ones));
        for (const Bn& x : bases)
            for (const Bn& e : exponents) {
                Bn expected(BN_new());
                ASSERT_TRUE(BN_mod_exp(expected.get(), x.get(), e.get(), m.get(), ctx));
                EXPECT_EQ(vlongHex(modexp(fromBn(x.get()), fromBn(e.get()), fromBn(m.get()))),
                          bnHex(expected.get()))
                    << bits << " bits, x = " << bnHex(x.get()) << ", e = " << bnHex(e.get());
            }
    }
    BN_CTX_free(ctx);
}

// The Montgomery product of a and b must equal a b R^-1 mod m, where R = 2^bits.
TEST(Monty, ProductCarriesTheFactorRInverse) {
    BN_CTX* ctx = BN_CTX_new();
    for (int bits : {3, 31, 64, 100, 512, 1024}) {
        const Bn m = randomBn(bits, true);
        const Bn a = randomBn(bits - 1, false);
        const Bn b = randomBn(bits - 2 > 0 ? bits - 2 : 1, false);
        // Reference: a b R^-1 mod m with R = 2^bits.
        Bn r(BN_new());
        // R = 2^bits is built by setting its single bit.
        BN_set_bit(r.get(), bits);
        Bn rInverse(BN_mod_inverse(nullptr, r.get(), m.get(), ctx));
        Bn expected(BN_new());
        BN_mod_mul(expected.get(), a.get(), b.get(), m.get(), ctx);
        BN_mod_mul(expected.get(), expected.get(), rInverse.get(), m.get(), ctx);

        monty context(fromBn(m.get()));
        // An exponentiation first leaves the bit-level product's set-up to the product.
        EXPECT_EQ(context.exp(fromBn(a.get()), 1).cf(fromBn(a.get())), 0);
        vlong x = fromBn(a.get());
        // mul updates its first argument in place; this copy of a must keep its value.
        const vlong shared = x;
        context.mul(x, fromBn(b.get()));
        EXPECT_EQ(vlongHex(x), bnHex(expected.get())) << bits;
        EXPECT_EQ(vlongHex(shared), bnHex(a.get()));
        // A second product from the same inputs must match, so the state left behind by the first
        // product changes no later product.
        vlong again = fromBn(a.get());
        context.mul(again, fromBn(b.get()));
        EXPECT_EQ(again.cf(x), 0);
    }
    BN_CTX_free(ctx);
}

}  // namespace
