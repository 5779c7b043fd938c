// PKCS#12 key derivation against OpenSSL's PKCS12_key_gen_uni.
#include <gtest/gtest.h>
#include <openssl/pkcs12.h>

#include "crypto_test_support.h"

namespace {

using namespace crypto_test;

// The password as PKCS#12 wants it: 00 b for every byte b, then 00 00.
bytes formatted(const bytes& password) {
    bytes out;
    for (unsigned char b : password) {
        out.push_back(0);
        out.push_back(b);
    }
    // The trailing 00 00 ends the string; "ab" becomes 00 61 00 62 00 00, and an empty password
    // becomes just 00 00.
    out.push_back(0);
    out.push_back(0);
    return out;
}

// Password and salt are copied because PKCS12_key_gen_uni takes non-const pointers; it returns 1
// on success.
bytes reference(const EVP_MD* md, const bytes& formattedPassword, const bytes& salt, int id,
                int iterations, int length) {
    bytes out(static_cast<std::size_t>(length));
    bytes password = formattedPassword;
    bytes saltCopy = salt;
    EXPECT_EQ(PKCS12_key_gen_uni(password.data(), static_cast<int>(password.size()),
                                 saltCopy.data(), static_cast<int>(saltCopy.size()), id, iterations,
                                 length, out.data(), md),
              1);
    return out;
}

// The id is narrowed to one byte, matching the library's parameter.
bytes derive(hvCryptoAlgorithm hash, const bytes& password, const bytes& salt, int id,
             int iterations, int length) {
    bytes out(static_cast<std::size_t>(length));
    EXPECT_EQ(hvCryptoPbePkcs12(hash, password.data(), static_cast<std::int32_t>(password.size()),
                                salt.data(), static_cast<std::int32_t>(salt.size()), iterations,
                                static_cast<std::uint8_t>(id), out.data(), length),
              HV_SUCCESS);
    return out;
}

// Eleven password lengths times six salt lengths give 66 rounds; each round picks the iteration
// count, output length and id by the round number modulo 4, 8 and 3. Example: round 5 uses 2
// iterations, 40 bytes and id 3. Password lengths 31, 32 and 33 format to 64, 66 and 68 bytes,
// which straddles the 64-byte block of both hashes.
TEST(Pkcs12, AgreesWithOpenSslForShaOneAndMd5) {
    Random random;
    const std::size_t passwordLengths[] = {0, 1, 8, 31, 32, 33, 63, 64, 65, 100, 130};
    const std::size_t saltLengths[] = {0, 8, 20, 64, 65, 100};
    const int iterations[] = {1, 2, 3, 999};
    const int lengths[] = {1, 8, 16, 20, 24, 40, 64, 65};
    int round = 0;
    for (std::size_t passwordLength : passwordLengths)
        for (std::size_t saltLength : saltLengths) {
            const bytes password = random.next(passwordLength);
            const bytes salt = random.next(saltLength);
            const int count = iterations[round % 4];
            const int length = lengths[round % 8];
            const int id = 1 + round % 3;
            ++round;
            SCOPED_TRACE(testing::Message()
                         << "password " << passwordLength << " salt " << saltLength
                         << " iterations " << count << " length " << length);
            // The library gets the raw password while the reference gets the formatted one, so the
            // library must do the formatting itself.
            EXPECT_EQ(derive(hvCryptoAlgSHA1, password, salt, id, count, length),
                      reference(EVP_sha1(), formatted(password), salt, id, count, length));
            EXPECT_EQ(derive(hvCryptoAlgMD5, password, salt, id, count, length),
                      reference(EVP_md5(), formatted(password), salt, id, count, length));
        }
}

TEST(Pkcs12, RawTakesThePasswordAsGiven) {
    Random random;
    const bytes password = random.next(70);
    const bytes salt = random.next(20);
    bytes out(24);
    ASSERT_EQ(hvCryptoPbePkcs12_Raw(hvCryptoAlgSHA1, password.data(), 70, salt.data(), 20, 5, 3,
                                    out.data(), 24),
              HV_SUCCESS);
    // Here the reference gets the unformatted bytes, because the raw call uses the password
    // exactly as given.
    EXPECT_EQ(out, reference(EVP_sha1(), password, salt, 3, 5, 24));
}

// SHA-1 yields 20 bytes per hash result, so 24 and 40 bytes need a second result.
TEST(Pkcs12, LongerOutputsExtendShorterOnes) {
    const bytes pin = text("1234");
    const bytes salt(20, 0xA5);
    const bytes twenty = derive(hvCryptoAlgSHA1, pin, salt, 1, 999, 20);
    const bytes twentyFour = derive(hvCryptoAlgSHA1, pin, salt, 1, 999, 24);
    const bytes forty = derive(hvCryptoAlgSHA1, pin, salt, 1, 999, 40);
    // The first 20 bytes of the 24-byte output must equal the 20-byte output.
    EXPECT_EQ(bytes(twentyFour.begin(), twentyFour.begin() + 20), twenty);
    // Bytes 20-23 are the first four of the second hash result.
    EXPECT_EQ(bytes(twentyFour.begin() + 20, twentyFour.end()),
              bytes(forty.begin() + 20, forty.begin() + 24));
}

TEST(Pkcs12, Refusals) {
    const bytes pin = text("1234");
    const bytes salt(20, 1);
    bytes out(24, 0xEE);
    const auto call = [&](hvCryptoAlgorithm hash, const void* password, std::int32_t passwordLength,
                          const void* s, std::int32_t saltLength, std::int32_t iterations,
                          void* output, std::int32_t length) {
        return hvCryptoPbePkcs12(hash, password, passwordLength, s, saltLength, iterations, 1,
                                 output, length);
    };
    // Zero iterations are refused.
    EXPECT_EQ(call(hvCryptoAlgSHA1, pin.data(), 4, salt.data(), 20, 0, out.data(), 24),
              HV_BAD_ARGUMENT);
    EXPECT_EQ(call(nullptr, pin.data(), 4, salt.data(), 20, 1, out.data(), 24), HV_BAD_ARGUMENT);
    // A cipher algorithm is refused where a hash is expected.
    EXPECT_EQ(call(hvCryptoAlgDES3, pin.data(), 4, salt.data(), 20, 1, out.data(), 24),
              HV_BAD_ARGUMENT);
    EXPECT_EQ(call(hvCryptoAlgSHA1, pin.data(), -1, salt.data(), 20, 1, out.data(), 24),
              HV_BAD_ARGUMENT);
    EXPECT_EQ(call(hvCryptoAlgSHA1, pin.data(), 4, salt.data(), -1, 1, out.data(), 24),
              HV_BAD_ARGUMENT);
    EXPECT_EQ(call(hvCryptoAlgSHA1, pin.data(), 4, salt.data(), 20, 1, out.data(), -1),
              HV_BAD_ARGUMENT);
    EXPECT_EQ(call(hvCryptoAlgSHA1, nullptr, 4, salt.data(), 20, 1, out.data(), 24),
              HV_BAD_ARGUMENT);
    EXPECT_EQ(call(hvCryptoAlgSHA1, pin.data(), 4, nullptr, 20, 1, out.data(), 24),
              HV_BAD_ARGUMENT);
    EXPECT_EQ(call(hvCryptoAlgSHA1, pin.data(), 4, salt.data(), 20, 1, nullptr, 24),
              HV_BAD_ARGUMENT);
    // Every refusal above must leave the output buffer unwritten.
    EXPECT_EQ(out, bytes(24, 0xEE));
    // Nothing to hash: no salt and no password bytes at all.
    EXPECT_EQ(hvCryptoPbePkcs12_Raw(hvCryptoAlgSHA1, nullptr, 0, nullptr, 0, 1, 1, out.data(), 24),
              HV_BAD_ARGUMENT);
    EXPECT_EQ(out, bytes(24, 0xEE));
    // No output wanted is no error.
    EXPECT_EQ(call(hvCryptoAlgSHA1, pin.data(), 4, salt.data(), 20, 1, nullptr, 0), HV_SUCCESS);
}

}  // namespace
