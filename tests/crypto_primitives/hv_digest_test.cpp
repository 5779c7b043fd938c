// The digest calls of the crypto API over MD5 and SHA-1.
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include "crypto_test_support.h"

namespace {

using namespace crypto_test;

// The update is skipped for empty data, because a null pointer with length 0 is refused (see
// Refusals) and an empty vector may give a null data(). The 20-byte buffer fits SHA-1, the larger
// of the two digests, and is trimmed to the reported length.
bytes digest(hvCryptoAlgorithm algorithm, const bytes& data) {
    Context context;
    EXPECT_EQ(hvCryptoHashInit(context.get(), algorithm), HV_SUCCESS);
    if (!data.empty()) {
        EXPECT_EQ(
            hvCryptoHashUpdate(context.get(), data.data(), static_cast<std::int32_t>(data.size())),
            HV_SUCCESS);
    }
    bytes out(20);
    std::int32_t length = 0;
    EXPECT_EQ(hvCryptoHashResult(context.get(), out.data(), &length), HV_SUCCESS);
    out.resize(static_cast<std::size_t>(length));
    return out;
}

TEST(Digest, KnownAnswers) {
    EXPECT_EQ(toHex(digest(hvCryptoAlgMD5, text("abc"))),
              toHex(hex("900150983CD24FB0D6963F7D28E17F72")));
    // MD5 of the empty message runs with no update call at all.
    EXPECT_EQ(toHex(digest(hvCryptoAlgMD5, {})), toHex(hex("D41D8CD98F00B204E9800998ECF8427E")));
    // FIPS 180 examples.
    EXPECT_EQ(toHex(digest(hvCryptoAlgSHA1, text("abc"))),
              toHex(hex("A9993E364706816ABA3E25717850C26C9CD0D89D")));
    EXPECT_EQ(toHex(digest(hvCryptoAlgSHA1,
                           text("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"))),
              toHex(hex("84983E441C3BD26EBAAE4AA1F95129E5E54670F1")));
}

TEST(Digest, Sha1AgreesWithOpenSsl) {
    Random random;
    for (int i = 0; i < 50; ++i) {
        // 50 random lengths from 0 up to 300 bytes, each compared with OpenSSL's one-shot SHA1.
        const bytes data = random.next(random.below(300));
        bytes expected(20);
        SHA1(data.data(), data.size(), expected.data());
        EXPECT_EQ(digest(hvCryptoAlgSHA1, data), expected);
    }
}

TEST(Digest, LengthQueryLeavesTheDigestUnfinished) {
    // Each pair gives an algorithm and its digest size, which is also expected in the context's
    // digestLength right after set-up.
    for (auto [algorithm, size] :
         {std::pair<hvCryptoAlgorithm, std::int32_t>{hvCryptoAlgMD5, 16}, {hvCryptoAlgSHA1, 20}}) {
        Context context;
        ASSERT_EQ(hvCryptoHashInit(context.get(), algorithm), HV_SUCCESS);
        EXPECT_EQ(context.get()->digestLength, size);
        const bytes first = text("ab");
        ASSERT_EQ(hvCryptoHashUpdate(context.get(), first.data(), 2), HV_SUCCESS);
        std::int32_t length = 0;
        // A null output only reports the length. Feeding "c" afterwards and getting the digest of
        // "abc" shows that the query did not finish the digest.
        ASSERT_EQ(hvCryptoHashResult(context.get(), nullptr, &length), HV_SUCCESS);
        EXPECT_EQ(length, size);
        const bytes second = text("c");
        ASSERT_EQ(hvCryptoHashUpdate(context.get(), second.data(), 1), HV_SUCCESS);
        bytes out(20);
        ASSERT_EQ(hvCryptoHashResult(context.get(), out.data(), &length), HV_SUCCESS);
        out.resize(static_cast<std::size_t>(size));
        EXPECT_EQ(out, digest(algorithm, text("abc")));
    }
}

TEST(Digest, Refusals) {
    Context context;
    EXPECT_EQ(hvCryptoHashInit(nullptr, hvCryptoAlgMD5), HV_BAD_ARGUMENT);
    EXPECT_EQ(hvCryptoHashInit(context.get(), nullptr), HV_BAD_ARGUMENT);
    // A cipher needs a key, and is no digest anyway.
    EXPECT_EQ(hvCryptoHashInit(context.get(), hvCryptoAlgDES3), HV_BAD_ARGUMENT);
    // The context is freed so that the next checks see a record that was never set up.
    hvCryptoFree(context.get());
    // A context never set up has no digest.
    EXPECT_EQ(hvCryptoHashUpdate(context.get(), "x", 1), HV_BAD_ARGUMENT);
    std::int32_t length = 0;
    EXPECT_EQ(hvCryptoHashResult(context.get(), nullptr, &length), HV_BAD_ARGUMENT);

    ASSERT_EQ(hvCryptoHashInit(context.get(), hvCryptoAlgSHA1), HV_SUCCESS);
    EXPECT_EQ(hvCryptoHashUpdate(nullptr, "x", 1), HV_BAD_ARGUMENT);
    // A null pointer is refused even with length 0, while a valid pointer with length 0 succeeds.
    EXPECT_EQ(hvCryptoHashUpdate(context.get(), nullptr, 0), HV_BAD_ARGUMENT);
    EXPECT_EQ(hvCryptoHashUpdate(context.get(), "x", -1), HV_BAD_ARGUMENT);
    EXPECT_EQ(hvCryptoHashUpdate(context.get(), "x", 0), HV_SUCCESS);
    unsigned char out[20];
    // The length pointer is required even when an output buffer is given.
    EXPECT_EQ(hvCryptoHashResult(context.get(), out, nullptr), HV_BAD_ARGUMENT);
    EXPECT_EQ(hvCryptoHashResult(context.get(), nullptr, nullptr), HV_BAD_ARGUMENT);
    EXPECT_EQ(hvCryptoHashResult(nullptr, out, &length), HV_BAD_ARGUMENT);

    // A cipher context is not a digest.
    Context cipher;
    const bytes key(16, 1);
    // A context set up for CBC must be refused by both digest calls.
    ASSERT_EQ(hvCryptoCbcInit(cipher.get(), hvCryptoAlgDES3, 0, key.data(), 16, nullptr, 0),
              HV_SUCCESS);
    EXPECT_EQ(hvCryptoHashUpdate(cipher.get(), "x", 1), HV_BAD_ARGUMENT);
    EXPECT_EQ(hvCryptoHashResult(cipher.get(), nullptr, &length), HV_BAD_ARGUMENT);
}

}  // namespace
