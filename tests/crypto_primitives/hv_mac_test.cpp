// CBC-MACs: ISO/IEC 9797-1 algorithm 1 over TDEA and algorithm 3 (retail MAC), with the
// standard's examples and OpenSSL's low-level DES as references.
#include <gtest/gtest.h>

#include "crypto_test_support.h"

namespace {

using namespace crypto_test;

// Runs one whole MAC on a fresh context: init with the key, a single update over all of data, then
// a result with the given padding mode. Each step must succeed and the MAC must be 8 bytes long; a
// failing step is reported as a test failure, but the 8-byte buffer is still returned.
bytes macOf(hvCryptoAlgorithm algorithm, const bytes& key, const bytes& data, std::int32_t mode) {
    Context context;
    EXPECT_EQ(hvCryptoMacInit(context.get(), algorithm, key.data(),
                              static_cast<std::int32_t>(key.size())),
              HV_SUCCESS);
    EXPECT_EQ(hvCryptoMacUpdate(context.get(), data.data(), static_cast<std::int32_t>(data.size())),
              HV_SUCCESS);
    bytes mac(8);
    std::int32_t length = 0;
    EXPECT_EQ(hvCryptoMacResult(context.get(), mode, mac.data(), &length), HV_SUCCESS);
    EXPECT_EQ(length, 8);
    return mac;
}

// Builds the input a reference CBC needs: for ISO/IEC 9797-1 method 2 an 0x80 byte first, then
// zeros up to a multiple of 8. Example: 5 bytes in method 2 become 6 with the 0x80, then 8 with
// two zeros; 16 bytes under zero padding stay 16, and empty data stays empty.
bytes padded(bytes data, std::int32_t mode) {
    if (mode == HV_PAD_ISO9797_M2) data.push_back(0x80);
    while (data.size() % 8) data.push_back(0);
    return data;
}

// The keys of the standard's examples: algorithm 1 uses K three times, algorithm 3 uses K followed
// by K_PRIME.
const bytes K = hex("0123456789ABCDEF");
const bytes K_PRIME = hex("FEDCBA9876543210");

TEST(Mac, Iso9797Algorithm1Example) {
    // Algorithm 1 with DES: TDEA with three equal keys.
    bytes key = K;
    // Two appended copies give 24 bytes whose three parts are equal, so TDEA's three DES steps
    // reduce to a single DES, as algorithm 1 with DES requires.
    key.insert(key.end(), K.begin(), K.end());
    key.insert(key.end(), K.begin(), K.end());
    EXPECT_EQ(toHex(macOf(hvCryptoAlgDES3, key, text("Now is the time for all "), HV_PAD_ZEROS)),
              toHex(hex("70A30640CC76DD8B")));
}

// The texts are 24 bytes (whole blocks, so zero padding adds nothing) and 22 bytes (zero padding
// adds two bytes).
TEST(Mac, Iso9797Algorithm3Examples) {
    bytes key = K;
    key.insert(key.end(), K_PRIME.begin(), K_PRIME.end());
    EXPECT_EQ(
        toHex(macOf(hvCryptoAlgDES3_Lite, key, text("Now is the time for all "), HV_PAD_ZEROS)),
        toHex(hex("A1C72E74EA3FA9B6")));
    EXPECT_EQ(toHex(macOf(hvCryptoAlgDES3_Lite, key, text("Now is the time for it"), HV_PAD_ZEROS)),
              toHex(hex("2E2B1428CC78254F")));
}

TEST(Mac, RetailMacAgreesWithOpenSslDes) {
    Random random;
    for (int i = 0; i < 200; ++i) {
        // Odd rounds use 16-byte keys and even rounds 24-byte keys, so both key sizes are
        // exercised.
        const bytes key = random.next(i % 2 ? 16 : 24);
        const bytes data = random.next(random.below(70));
        for (std::int32_t mode : {HV_PAD_ISO9797_M2, HV_PAD_ZEROS}) {
            SCOPED_TRACE(testing::Message() << i << " mode " << mode);
            // The reference receives data already padded by padded(), so a mismatch points at the
            // library's padding or chaining.
            EXPECT_EQ(macOf(hvCryptoAlgDES3_Lite, key, data, mode),
                      retailMac(key, padded(data, mode)));
        }
    }
}

TEST(Mac, TdeaMacIsTheLastCbcBlock) {
    Random random;
    for (int i = 0; i < 100; ++i) {
        const bool threeKeys = i % 2 == 0;
        const bytes key = random.next(threeKeys ? 24 : 16);
        const bytes data = random.next(random.below(70));
        for (std::int32_t mode : {HV_PAD_ISO9797_M2, HV_PAD_ZEROS, HV_PAD_PKCS5}) {
            const EVP_CIPHER* cipher = threeKeys ? EVP_des_ede3_cbc() : EVP_des_ede_cbc();
            // For PKCS#5 the reference gets the raw data with the last argument set; for the other
            // modes the data is padded here first and that argument is cleared.
            const bytes reference =
                mode == HV_PAD_PKCS5
                    ? evp(cipher, key, bytes(8, 0), data, true, true)
                    : evp(cipher, key, bytes(8, 0), padded(data, mode), true, false);
            // Empty data under zero padding yields no cipher block at all, so the expected MAC is
            // the zero IV: eight zero bytes.
            const bytes expected =
                reference.empty() ? bytes(8, 0) : bytes(reference.end() - 8, reference.end());
            EXPECT_EQ(macOf(hvCryptoAlgDES3, key, data, mode), expected) << i << " " << mode;
        }
    }
}

TEST(Mac, PiecesPaddedUpdatesAndResultArguments) {
    Random random;
    const bytes key = random.next(24);
    const bytes data = random.next(37);
    const bytes whole = macOf(hvCryptoAlgDES3, key, data, HV_PAD_ISO9797_M2);

    Context pieces;
    ASSERT_EQ(hvCryptoMacInit(pieces.get(), hvCryptoAlgDES3, key.data(), 24), HV_SUCCESS);
    ASSERT_EQ(hvCryptoMacUpdate(pieces.get(), data.data(), 5), HV_SUCCESS);
    // A zero-length update with a null pointer is accepted and adds nothing.
    ASSERT_EQ(hvCryptoMacUpdate(pieces.get(), nullptr, 0), HV_SUCCESS);
    ASSERT_EQ(hvCryptoMacUpdate(pieces.get(), data.data() + 5, 32), HV_SUCCESS);
    bytes mac(8);
    std::int32_t length = 0;
    // Each refused call from here on must leave the context untouched, since the final result must
    // still equal the one-shot MAC.
    EXPECT_EQ(hvCryptoMacResult(pieces.get(), HV_PAD_NONE, mac.data(), &length), HV_BAD_ARGUMENT);
    EXPECT_EQ(hvCryptoMacResult(pieces.get(), HV_PAD_ISO9797_M2, mac.data(), nullptr),
              HV_BAD_ARGUMENT);
    EXPECT_EQ(hvCryptoMacUpdate(pieces.get(), nullptr, 3), HV_BAD_ARGUMENT);
    EXPECT_EQ(hvCryptoMacUpdate(pieces.get(), data.data(), -1), HV_BAD_ARGUMENT);
    ASSERT_EQ(hvCryptoMacResult(pieces.get(), HV_PAD_ISO9797_M2, mac.data(), &length), HV_SUCCESS);
    EXPECT_EQ(mac, whole);

    // A padded update is the final step; mode 3 then pads nothing more.
    Context paddedUpdate;
    ASSERT_EQ(hvCryptoMacInit(paddedUpdate.get(), hvCryptoAlgDES3, key.data(), 24), HV_SUCCESS);
    ASSERT_EQ(hvCryptoMacUpdatePadded(paddedUpdate.get(), data.data(), 37, HV_PAD_ISO9797_M2),
              HV_SUCCESS);
    // 37 bytes plus 0x80 plus two zeros make 40, whole blocks, so the zero-padding result adds no
    // further block.
    ASSERT_EQ(hvCryptoMacResult(paddedUpdate.get(), HV_PAD_ZEROS, mac.data(), &length), HV_SUCCESS);
    EXPECT_EQ(mac, whole);

    Context queryOnly;
    ASSERT_EQ(hvCryptoMacInit(queryOnly.get(), hvCryptoAlgDES3, key.data(), 24), HV_SUCCESS);
    length = 0;
    // A null output pointer only reports the MAC length.
    EXPECT_EQ(hvCryptoMacResult(queryOnly.get(), HV_PAD_ZEROS, nullptr, &length), HV_SUCCESS);
    EXPECT_EQ(length, 8);
    EXPECT_EQ(hvCryptoMacResult(nullptr, HV_PAD_ZEROS, mac.data(), &length), HV_BAD_ARGUMENT);
    // 5 bytes with no padding cannot form a whole block.
    EXPECT_EQ(hvCryptoMacUpdatePadded(queryOnly.get(), data.data(), 5, HV_PAD_NONE),
              HV_NOT_WHOLE_BLOCKS);
}

// 16 bytes are exactly two blocks, so zero padding adds none and the MAC is the second cipher
// block.
TEST(Mac, ZeroPaddingOverWholeBlocksAddsNoBlock) {
    Random random;
    const bytes key = random.next(16);
    const bytes data = random.next(16);
    const bytes cipher = evp(EVP_des_ede_cbc(), key, bytes(8, 0), data, true, false);
    EXPECT_EQ(macOf(hvCryptoAlgDES3, key, data, HV_PAD_ZEROS),
              bytes(cipher.end() - 8, cipher.end()));
}

}  // namespace
