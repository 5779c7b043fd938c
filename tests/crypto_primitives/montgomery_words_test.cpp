// The word-level Montgomery kernels against OpenSSL's BIGNUM: every limb count the key
// agreement uses (16, 24 and 32 limbs, unrolled) and odd sizes around them (the looping
// kernel), random and edge operands, squares against products, and the radix values the
// exponentiation starts from.
#include "montgomery_words.h"

#include <gtest/gtest.h>

#include <vector>

#include "bignum_test_support.h"

namespace {

using namespace crypto_test;
using bignum_detail::limb;
using bignum_detail::MontgomeryWords;
typedef std::vector<limb> Limbs;

// Pads the number to 8n big-endian bytes and folds them into limbs least significant first: byte i
// lands in limb n-1-i/8. For n = 2, bytes 0 to 7 build out[1] and bytes 8 to 15 build out[0].
// BN_bn2binpad gives -1 when the number needs more than 8n bytes, and the expectation catches
// that.
Limbs toLimbs(const BIGNUM* bn, std::size_t n) {
    bytes raw(8 * n);
    EXPECT_GT(BN_bn2binpad(bn, raw.data(), static_cast<int>(raw.size())), 0);
    Limbs out(n, 0);
    for (std::size_t i = 0; i < raw.size(); ++i)
        out[n - 1 - i / 8] = (out[n - 1 - i / 8] << 8) | raw[i];
    return out;
}

// Inverse of toLimbs. It walks the limbs from the top and emits each limb's bytes most significant
// first, giving the big-endian string BN_bin2bn reads.
Bn fromLimbs(const Limbs& x) {
    bytes raw;
    for (std::size_t i = x.size(); i-- > 0;)
        for (int b = 7; b >= 0; --b) raw.push_back(static_cast<unsigned char>(x[i] >> (8 * b)));
    return Bn(BN_bin2bn(raw.data(), static_cast<int>(raw.size()), nullptr));
}

// A reproducible number of exactly `bits` bits (odd when asked).
Bn randomNumber(Random& random, int bits, bool odd) {
    bytes raw = random.next(static_cast<std::size_t>(bits + 7) / 8);
    // spare counts the unused high bits of the first byte. The mask clears them and 0x80 >> spare
    // sets bit bits-1, so the length is exact. For bits = 7: one byte, spare = 1, mask 0x7F, top
    // bit 0x40.
    const int spare = 8 * static_cast<int>(raw.size()) - bits;
    raw[0] = static_cast<unsigned char>((raw[0] & (0xFF >> spare)) | (0x80 >> spare));
    if (odd) raw.back() |= 1;
    return Bn(BN_bin2bn(raw.data(), static_cast<int>(raw.size()), nullptr));
}

Bn randomBelow(Random& random, const BIGNUM* m) {
    // Drawing eight bits more than m before reducing keeps the values spread over nearly the whole
    // range [0, m).
    Bn x = randomNumber(random, BN_num_bits(m) + 8, false);
    BN_CTX* ctx = BN_CTX_new();
    BN_mod(x.get(), x.get(), m, ctx);
    BN_CTX_free(ctx);
    return x;
}

// Computes with BIGNUM, for R = 2^(64n), the values the kernels must produce: R mod m, R^2 mod m,
// and the Montgomery product through R^-1 mod m.
class Reference {
public:
    Reference(const BIGNUM* m, std::size_t n) : m_ctx(BN_CTX_new()), m_m(BN_dup(m)) {
        Bn radix(BN_new());
        BN_set_bit(radix.get(), static_cast<int>(64 * n));
        m_radix.reset(BN_new());
        BN_mod(m_radix.get(), radix.get(), m, m_ctx);
        m_radixSquared.reset(BN_new());
        BN_mod_mul(m_radixSquared.get(), m_radix.get(), m_radix.get(), m, m_ctx);
        // The inverse of R exists only when m is odd, and every modulus these tests build is odd.
        m_inverse.reset(BN_mod_inverse(nullptr, m_radix.get(), m, m_ctx));
    }
    ~Reference() { BN_CTX_free(m_ctx); }

    // a b R^-1 mod m with R = 2^(64 n).
    std::string product(const BIGNUM* a, const BIGNUM* b) {
        Bn r(BN_new());
        BN_mod_mul(r.get(), a, b, m_m.get(), m_ctx);
        BN_mod_mul(r.get(), r.get(), m_inverse.get(), m_m.get(), m_ctx);
        return bnHex(r.get());
    }
    const BIGNUM* radix() const { return m_radix.get(); }
    const BIGNUM* radixSquared() const { return m_radixSquared.get(); }

private:
    BN_CTX* m_ctx;
    Bn m_m;
    Bn m_radix;
    Bn m_radixSquared;
    Bn m_inverse;
};

// Checks a product and the square of each factor, in fresh outputs and in place.
void checkOperands(MontgomeryWords& words, Reference& reference, const BIGNUM* a,
                   const BIGNUM* b) {
    const std::size_t n = words.size();
    const Limbs la = toLimbs(a, n);
    const Limbs lb = toLimbs(b, n);
    Limbs r(n);
    words.mul(r.data(), la.data(), lb.data());
    EXPECT_EQ(bnHex(fromLimbs(r).get()), reference.product(a, b));
    // The output is aliased to the first factor, then to the second, and both must give the same
    // limbs as the separate output.
    Limbs inPlace = la;
    words.mul(inPlace.data(), inPlace.data(), lb.data());
    EXPECT_EQ(inPlace, r);
    inPlace = lb;
    words.mul(inPlace.data(), la.data(), inPlace.data());
    EXPECT_EQ(inPlace, r);

    // Each square must match the plain product of the factor with itself, the reference value, and
    // a squaring done in place.
    for (const Limbs* x : {&la, &lb}) {
        Limbs square(n);
        Limbs product(n);
        words.sqr(square.data(), x->data());
        words.mul(product.data(), x->data(), x->data());
        EXPECT_EQ(square, product);
        Bn bx = fromLimbs(*x);
        EXPECT_EQ(bnHex(fromLimbs(square).get()), reference.product(bx.get(), bx.get()));
        Limbs squareInPlace = *x;
        words.sqr(squareInPlace.data(), squareInPlace.data());
        EXPECT_EQ(squareInPlace, square);
    }
}

// Limb counts of the key agreement's groups (unrolled kernels) and sizes that take the loop.
const std::size_t LIMB_COUNTS[] = {1, 2, 3, 5, 8, 15, 16, 17, 23, 24, 25, 31, 32, 33, 40};

TEST(MontgomeryWords, RandomOperandsAgreeWithOpenSsl) {
    Random random;
    for (std::size_t n : LIMB_COUNTS) {
        // A full top limb, and a top limb with only a few bits.
        for (int topBits : {64, 7}) {
            // For n = 3 the moduli have 192 and 135 bits, and they are odd as Montgomery reduction
            // needs.
            const int bits = static_cast<int>(64 * (n - 1)) + topBits;
            if (bits < 2) continue;
            const Bn m = randomNumber(random, bits, true);
            SCOPED_TRACE(testing::Message() << n << " limbs, " << bits << " bits");
            MontgomeryWords words(toLimbs(m.get(), n).data(), n);
            Reference reference(m.get(), n);
            for (int i = 0; i < 6; ++i) {
                const Bn a = randomBelow(random, m.get());
                const Bn b = randomBelow(random, m.get());
                checkOperands(words, reference, a.get(), b.get());
            }
        }
    }
}

// Values at the ends of the range and moduli whose limbs are all ones or nearly all zeros
// drive every carry and the overflow limb to their limits.
TEST(MontgomeryWords, EdgeOperandsAndModuli) {
    Random random;
    for (std::size_t n : LIMB_COUNTS) {
        const int bits = static_cast<int>(64 * n);
        std::vector<Bn> moduli;
        // Three moduli of n limbs: 2^(64n)-1 has every limb all ones, 2^(64n-1)+1 has only the top
        // and bottom bits, and 2^(64n-63)-1 has full low limbs under a top limb holding one bit.
        Bn allOnes(BN_new());
        BN_set_bit(allOnes.get(), bits);
        BN_sub_word(allOnes.get(), 1);
        moduli.push_back(std::move(allOnes));
        Bn sparse(BN_new());
        BN_set_bit(sparse.get(), bits - 1);
        BN_add_word(sparse.get(), 1);
        moduli.push_back(std::move(sparse));
        Bn smallTop(BN_new());
        BN_set_bit(smallTop.get(), bits - 63);
        BN_sub_word(smallTop.get(), 1);
        // For n = 1 the last modulus is 2^1-1 = 1, and it is left out.
        if (BN_num_bits(smallTop.get()) > 1) moduli.push_back(std::move(smallTop));
        for (const Bn& m : moduli) {
            SCOPED_TRACE(testing::Message() << n << " limbs, m = " << bnHex(m.get()));
            // Each modulus has between 64(n-1)+1 and 64n bits, so this gives n.
            const std::size_t limbs = static_cast<std::size_t>(BN_num_bits(m.get()) + 63) / 64;
            MontgomeryWords words(toLimbs(m.get(), limbs).data(), limbs);
            Reference reference(m.get(), limbs);
            // The operands are 0, 1, m-1, m-2, R mod m and one random value, and every ordered
            // pair is checked: 36 pairs per modulus.
            std::vector<Bn> values;
            values.emplace_back(BN_new());  // 0
            values.emplace_back(BN_dup(BN_value_one()));
            for (unsigned long below : {1ul, 2ul}) {
                Bn v(BN_dup(m.get()));
                BN_sub_word(v.get(), below);
                values.push_back(std::move(v));
            }
            values.emplace_back(BN_dup(reference.radix()));
            values.push_back(randomBelow(random, m.get()));
            for (const Bn& a : values)
                for (const Bn& b : values) checkOperands(words, reference, a.get(), b.get());
        }
    }
}

TEST(MontgomeryWords, RadixAndItsSquareComeWithoutDivision) {
    Random random;
    for (std::size_t n : LIMB_COUNTS)
        for (int topBits : {64, 33, 2}) {
            // The top limb is full, half full or nearly empty. For n = 1 with two bits the modulus
            // is always 3: the mask keeps bits 0x03, bit 0x02 is set, and odd sets bit 0.
            const int bits = static_cast<int>(64 * (n - 1)) + topBits;
            const Bn m = randomNumber(random, bits, true);
            SCOPED_TRACE(testing::Message() << bits << " bits");
            MontgomeryWords words(toLimbs(m.get(), n).data(), n);
            Reference reference(m.get(), n);
            Limbs r(n);
            // radix must give 2^(64n) mod m, and radixSquared its square mod m, both fully reduced
            // below m.
            words.radix(r.data());
            EXPECT_EQ(bnHex(fromLimbs(r).get()), bnHex(reference.radix()));
            words.radixSquared(r.data());
            EXPECT_EQ(bnHex(fromLimbs(r).get()), bnHex(reference.radixSquared()));
        }
}

}  // namespace
