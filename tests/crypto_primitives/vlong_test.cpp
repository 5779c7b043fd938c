// Units, magnitudes and signed big integers: conversions, sharing, and arithmetic checked
// against OpenSSL's BIGNUM.
#include <gtest/gtest.h>

#include "bignum_test_support.h"

namespace {

using namespace crypto_test;

// Parses spaced hex text to bytes and builds a vlong from them, with the first byte most
// significant.
vlong fromHexBytes(const char* text) {
    const bytes raw = hex(text);
    return vlong(raw.data(), static_cast<unsigned>(raw.size()));
}

bytes toBytes(const vlong& x, unsigned length) {
    // The buffer is prefilled with 0xEE so that any byte to_hex leaves unwritten would show. The
    // examples show it writes all length bytes, right-aligned behind leading zeros.
    bytes out(length, 0xEE);
    x.to_hex(out.data(), length);
    return out;
}

TEST(VlongBytes, ConversionExamples) {
    EXPECT_EQ(static_cast<unsigned>(fromHexBytes("01")), 1u);
    // size() counts bytes in whole 32-bit units: 1 takes 4 and 2^32 takes 8.
    EXPECT_EQ(fromHexBytes("01").size(), 4u);
    EXPECT_EQ(fromHexBytes("00 00 01").cf(vlong(1)), 0);
    const vlong big = fromHexBytes("01 00 00 00 00");
    EXPECT_EQ(big.size(), 8u);
    EXPECT_EQ(big.cf(vlong(1) << 32), 0);
    EXPECT_EQ(toHex(toBytes(big, 8)), toHex(hex("00 00 00 01 00 00 00 00")));
    // A length shorter than the number keeps only its low bytes, so 2^32 written into four bytes
    // reads as zero.
    EXPECT_EQ(toBytes(big, 4), bytes(4, 0));
    EXPECT_EQ(toHex(toBytes(big, 10)), toHex(hex("00 00 00 00 00 01 00 00 00 00")));
    const vlong none(nullptr, 0);
    EXPECT_TRUE(none.is_zero());
    EXPECT_EQ(none.size(), 0u);
    EXPECT_TRUE(fromHexBytes("").is_zero());
    EXPECT_EQ(toBytes(none, 3), bytes(3, 0));
}

TEST(VlongBytes, RoundTripKeepsTheNumber) {
    Random random;
    for (int i = 0; i < 200; ++i) {
        // Lengths run from 0 to 69 bytes. Leading zero bytes may drop whole units, so size is only
        // bounded by the length rounded up to four.
        bytes raw = random.next(random.below(70));
        const vlong x(raw.data(), static_cast<unsigned>(raw.size()));
        EXPECT_EQ(x.size() % 4, 0u);
        EXPECT_LE(x.size(), (raw.size() + 3) / 4 * 4);
        const bytes back = toBytes(x, static_cast<unsigned>(raw.size() + 3) / 4 * 4);
        // Written back at the rounded length, the bytes must be the input behind zero padding; for
        // example, 5 bytes come back as 3 zeros followed by the 5.
        bytes expected(back.size() - raw.size(), 0);
        expected.insert(expected.end(), raw.begin(), raw.end());
        EXPECT_EQ(back, expected);
        EXPECT_EQ(vlongHex(x),
                  bnHex(BN_bin2bn(raw.data(), static_cast<int>(raw.size()), Bn(BN_new()).get())));
    }
}

TEST(VlongText, HexAsciiStrPrintReverse) {
    // Hex output is padded to an even number of digits in upper case. A character that is not a
    // hex digit reads as 0, so "1g" gives 0x10.
    EXPECT_EQ(vlongHex(vlong::from_ascii("1aF")), "01AF");
    EXPECT_EQ(vlongHex(vlong::from_ascii("1g")), "10");
    EXPECT_TRUE(vlong::from_ascii("").is_zero());
    EXPECT_EQ(vlong::char2hex('b'), 11u);
    EXPECT_EQ(vlong::char2hex('z'), 0u);
    // from_str takes the string's bytes most significant first at the given length, zero-filled on
    // the right when the string is short and cut when it is long.
    EXPECT_EQ(vlongHex(vlong::from_str("ab", 4)), "61620000");
    EXPECT_EQ(vlongHex(vlong::from_str("abc", 2)), "6162");
    const bytes raw = hex("0102030405");
    EXPECT_EQ(vlong::from_hex(raw.data(), 5).cf(vlong(raw.data(), 5)), 0);
    bytes reversed = raw;
    vlong::reverse(reversed.data(), 5);
    EXPECT_EQ(reversed, hex("0504030201"));

    // print writes eight hex digits per unit and then the suffix, and zero prints no digits at
    // all.
    testing::internal::CaptureStdout();
    ((vlong(1) << 32) + vlong(0xAB)).print("\n");
    vlong(0).print("|");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "00000001000000AB\n|");
}

TEST(VlongSharing, CopiesKeepTheirValueWhenOneChanges) {
    const vlong original = vlong::from_ascii("123456789ABCDEF0123456789");
    vlong copy = original;
    vlong another = copy;
    copy += vlong(1);
    EXPECT_EQ(vlongHex(original), "0123456789ABCDEF0123456789");
    EXPECT_EQ(vlongHex(copy), "0123456789ABCDEF012345678A");
    another -= vlong(0x89);
    EXPECT_EQ(vlongHex(original), "0123456789ABCDEF0123456789");
    EXPECT_EQ(vlongHex(another), "0123456789ABCDEF0123456700");
    vlong self = original;
    // Self-assignment keeps the value, and self += self doubles it, so 0x...789 becomes 0x...F12
    // while the original stays as it was.
    self = self;
    self += self;
    EXPECT_EQ(vlongHex(self), "02468ACF13579BDE02468ACF12");
    EXPECT_EQ(vlongHex(original), "0123456789ABCDEF0123456789");
}

TEST(VlongPredicates, SignParityAndLowestUnit) {
    const vlong x = vlong::from_ascii("100000005");
    EXPECT_FALSE(x.is_even());
    EXPECT_TRUE((x + vlong(1)).is_even());
    // Conversion to unsigned gives the lowest 32-bit unit, so 0x100000005 yields 5.
    EXPECT_EQ(static_cast<unsigned>(x), 5u);
    const vlong negative = vlong(3) - vlong(10);
    EXPECT_TRUE(negative.is_neg());
    // Negatives print a minus sign before the magnitude's digits, so 3 - 10 gives -07.
    EXPECT_EQ(vlongHex(negative), "-07");
    EXPECT_LT(negative.cf(vlong(0)), 0);
    EXPECT_TRUE(negative < vlong(0));
    // A zero result carries no sign, so 0 - 0 and 5 - 5 are neither negative nor below zero.
    EXPECT_FALSE(vlong(0) - vlong(0) < vlong(0));
    EXPECT_FALSE((vlong(5) - vlong(5)).is_neg());
    EXPECT_TRUE(vlong(0).is_zero());
    EXPECT_TRUE(vlong(7) >= vlong(7));
}

// Numbers rich in all-ones and top-bit units, which exercise carries and the rare correction
// steps of the long division.
Bn awkwardBn(Random& random, int units) {
    bytes raw;
    for (int i = 0; i < units; ++i) {
        // Each unit is all ones, top bit only, zero or random, chosen by random.below(4).
        const std::size_t kind = random.below(4);
        const bytes unit = kind == 0   ? hex("FFFFFFFF")
                           : kind == 1 ? hex("80000000")
                           : kind == 2 ? hex("00000000")
                                       : random.next(4);
        raw.insert(raw.end(), unit.begin(), unit.end());
    }
    return Bn(BN_bin2bn(raw.data(), static_cast<int>(raw.size()), nullptr));
}

TEST(VlongArithmetic, AgreesWithOpenSsl) {
    Random random;
    BN_CTX* ctx = BN_CTX_new();
    for (int i = 0; i < 3000; ++i) {
        // Odd i gives an a of up to 12 awkward units, and even i a random a of up to 700 bits. b
        // is awkward unless i is a multiple of 3, so every six rounds cover all four pairings.
        const Bn a = i % 2 ? awkwardBn(random, 1 + static_cast<int>(random.below(12)))
                           : randomBn(1 + static_cast<int>(random.below(700)), false);
        const Bn b = i % 3 ? awkwardBn(random, 1 + static_cast<int>(random.below(8)))
                           : randomBn(1 + static_cast<int>(random.below(400)), false);
        // Each operand is made negative when random.below(3) gives 0, so every sign combination
        // occurs.
        if (random.below(3) == 0) BN_set_negative(a.get(), 1);
        if (random.below(3) == 0) BN_set_negative(b.get(), 1);
        const vlong x = fromBn(a.get());
        const vlong y = fromBn(b.get());
        SCOPED_TRACE(bnHex(a.get()) + " , " + bnHex(b.get()));
        Bn expected(BN_new());
        Bn remainder(BN_new());

        BN_add(expected.get(), a.get(), b.get());
        EXPECT_EQ(vlongHex(x + y), bnHex(expected.get()));
        BN_sub(expected.get(), a.get(), b.get());
        EXPECT_EQ(vlongHex(x - y), bnHex(expected.get()));
        BN_mul(expected.get(), a.get(), b.get(), ctx);
        EXPECT_EQ(vlongHex(x * y), bnHex(expected.get()));
        // cf must return the same -1, 0 or 1 as BN_cmp, not just the same sign.
        EXPECT_EQ(x.cf(y), BN_cmp(a.get(), b.get()));
        if (!BN_is_zero(b.get())) {
            // BN_div truncates toward zero and gives the remainder the dividend's sign.
            BN_div(expected.get(), remainder.get(), a.get(), b.get(), ctx);
            EXPECT_EQ(vlongHex(x / y), bnHex(expected.get()));
            EXPECT_EQ(vlongHex(x % y), bnHex(remainder.get()));
        }
        const unsigned shift = static_cast<unsigned>(random.below(100));
        BN_lshift(expected.get(), a.get(), static_cast<int>(shift));
        EXPECT_EQ(vlongHex(x << shift), bnHex(expected.get()));
        if (!BN_is_negative(a.get())) {
            BN_rshift(expected.get(), a.get(), static_cast<int>(shift));
            EXPECT_EQ(vlongHex(x >> shift), bnHex(expected.get()));
        }
        vlong sum = x;
        sum += y;
        EXPECT_EQ(sum.cf(x + y), 0);
        vlong difference = x;
        difference -= y;
        EXPECT_EQ(difference.cf(x - y), 0);
    }
    BN_CTX_free(ctx);
}

TEST(VlongArithmetic, DivisionByZeroFailsCleanly) {
    // Every zero divisor, including 0 / 0, must throw vlong_error rather than return a value.
    EXPECT_THROW(vlong(5) / vlong(0), vlong_error);
    EXPECT_THROW(vlong(5) % vlong(0), vlong_error);
    EXPECT_THROW(vlong(0) / vlong(0), vlong_error);
}

TEST(VlongArithmetic, ModinvAndGcdAgreeWithOpenSsl) {
    BN_CTX* ctx = BN_CTX_new();
    for (int i = 0; i < 100; ++i) {
        // m is odd on even i, and both sizes grow with i, so the last round reaches 1351 and 1121
        // bits.
        const Bn m = randomBn(64 + 13 * i, i % 2 == 0);
        const Bn a = randomBn(32 + 11 * i, false);
        Bn expected(BN_new());
        BN_gcd(expected.get(), a.get(), m.get(), ctx);
        EXPECT_EQ(vlongHex(gcd(fromBn(a.get()), fromBn(m.get()))), bnHex(expected.get()));
        // modinv is compared only where an inverse exists, that is where the gcd is 1.
        if (BN_is_one(expected.get())) {
            BN_mod_inverse(expected.get(), a.get(), m.get(), ctx);
            EXPECT_EQ(vlongHex(modinv(fromBn(a.get()), fromBn(m.get()))), bnHex(expected.get()));
        }
    }
    BN_CTX_free(ctx);
}

void load(vlong_value& value, const BIGNUM* bn) {
    const int length = BN_num_bytes(bn);
    // The little-endian bytes are padded to a multiple of four, and each group of four forms one
    // 32-bit unit. Clearing first ensures no earlier unit survives.
    bytes little(static_cast<std::size_t>(length + 3) / 4 * 4);
    BN_bn2lebinpad(bn, little.data(), static_cast<int>(little.size()));
    value.clear();
    // The highest byte is widened to unit before the shift by 24 so that it does not shift into an
    // int's sign bit.
    for (std::size_t i = little.size() / 4; i-- > 0;)
        value.set(static_cast<unsigned>(i), static_cast<flex_unit::unit>(little[4 * i]) |
                                                little[4 * i + 1] << 8 | little[4 * i + 2] << 16 |
                                                static_cast<flex_unit::unit>(little[4 * i + 3])
                                                    << 24);
}

std::string unitsHex(const vlong_value& value) {
    Bn bn(BN_new());
    // Rebuilds the number from the top unit down, shifting 32 bits before adding each unit.
    for (unsigned i = value.count(); i-- > 0;) {
        BN_lshift(bn.get(), bn.get(), 32);
        BN_add_word(bn.get(), value.get(i));
    }
    return bnHex(bn.get());
}

TEST(FlexUnit, GrowShrinkAndTruncatedProducts) {
    vlong_value value;
    EXPECT_EQ(value.count(), 0u);
    // Setting a zero above the stored units stores nothing. Setting 7 at unit 3 grows the count to
    // 4, and units that are unset or past the end read 0.
    value.set(3, 0);
    EXPECT_EQ(value.count(), 0u);
    value.set(3, 7);
    EXPECT_EQ(value.count(), 4u);
    EXPECT_EQ(value.get(1), 0u);
    EXPECT_EQ(value.get(10), 0u);
    value.set(1, 9);
    // Zeroing unit 3 trims it along with the zero unit 2, leaving count 2. The 9 in unit 1 makes
    // 32 + 4 = 36 bits, 28 leading zeros in the top unit, bit 32 set because 9 is odd, and bit 33
    // clear.
    value.set(3, 0);
    EXPECT_EQ(value.count(), 2u);
    EXPECT_EQ(value.bits(), 36u);
    EXPECT_EQ(value.leading_zeros(), 28u);
    EXPECT_TRUE(value.test(32));
    EXPECT_FALSE(value.test(33));
    value.clear();
    EXPECT_TRUE(value.is_zero());

    Random random;
    BN_CTX* ctx = BN_CTX_new();
    for (int i = 0; i < 200; ++i) {
        const Bn a = randomBn(1 + static_cast<int>(random.below(300)), false);
        const Bn b = randomBn(1 + static_cast<int>(random.below(300)), false);
        // fast_mul keeps only the low keep bits of the product. keep runs from 0 to 599 against
        // products of up to 600 bits, and the expected value is masked only when the product is
        // longer than keep.
        const unsigned keep = static_cast<unsigned>(random.below(600));
        Bn expected(BN_new());
        BN_mul(expected.get(), a.get(), b.get(), ctx);
        if (keep < static_cast<unsigned>(BN_num_bits(expected.get())))
            BN_mask_bits(expected.get(), static_cast<int>(keep));
        vlong_value x;
        vlong_value y;
        load(x, a.get());
        load(y, b.get());
        vlong_value product;
        product.fast_mul(x, y, keep);
        EXPECT_EQ(unitsHex(product), bnHex(expected.get())) << keep;
        // The full product, and a product into one of its own factors.
        product.mul(x, y);
        BN_mul(expected.get(), a.get(), b.get(), ctx);
        EXPECT_EQ(unitsHex(product), bnHex(expected.get()));
        // x serves as both output and factor here, with 64 more bits kept.
        x.fast_mul(x, y, keep + 64);
        if (keep + 64 < static_cast<unsigned>(BN_num_bits(expected.get())))
            BN_mask_bits(expected.get(), static_cast<int>(keep + 64));
        EXPECT_EQ(unitsHex(x), bnHex(expected.get()));
    }
    BN_CTX_free(ctx);
}

}  // namespace
