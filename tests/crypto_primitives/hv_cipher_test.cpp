// Triple DES through the crypto API: TDEA known answers, CBC and ECB against OpenSSL, steps of
// any sizes, and the refusals of the set-up and step calls.
#include <gtest/gtest.h>
#include <openssl/des.h>

#include <cstring>

#include "crypto_test_support.h"

namespace {

using namespace crypto_test;

// Runs one ECB set-up and one ECB call over all of data. ECB adds no bytes, so out is exactly
// data.size(). EXPECT rather than ASSERT lets a refused call still return out, which then holds
// zeros.
bytes ecb(hvCryptoAlgorithm algorithm, std::int32_t direction, const bytes& key,
          const bytes& data) {
    Context context;
    EXPECT_EQ(hvCryptoEcbInit(context.get(), algorithm, direction, key.data(),
                              static_cast<std::int32_t>(key.size())),
              HV_SUCCESS);
    bytes out(data.size());
    EXPECT_EQ(
        hvCryptoEcb(context.get(), data.data(), static_cast<std::int32_t>(data.size()), out.data()),
        HV_SUCCESS);
    return out;
}

// CBC through the API, the data fed in the given pieces (the last one in the final step).
bytes cbc(std::int32_t direction, const bytes& key, const bytes& iv, const bytes& data,
          std::int32_t mode, const std::vector<std::size_t>& pieces = {},
          hvCryptoAlgorithm algorithm = hvCryptoAlgDES3) {
    Context context;
    // An empty iv is passed as a null pointer with length 0. The refusal table shows that a
    // non-null pointer with length 0 is rejected, so this mapping is required.
    EXPECT_EQ(
        hvCryptoCbcInit(context.get(), algorithm, direction, key.data(),
                        static_cast<std::int32_t>(key.size()), iv.empty() ? nullptr : iv.data(),
                        static_cast<std::int32_t>(iv.size())),
        HV_SUCCESS);
    // Encryption padding adds at most one 8-byte block, so 16 spare bytes always leave room.
    bytes out(data.size() + 16);
    // done counts input consumed and produced counts output written. They differ because a step
    // may hold bytes back until it has a whole block, or hold back the last block on decryption.
    std::size_t done = 0;
    std::size_t produced = 0;
    // The pieces must sum to no more than data.size(). Whatever is left goes to the final call.
    // For example, 20 bytes with pieces {5, 9} gives steps of 5 and 9 bytes and a final call of 6.
    for (std::size_t piece : pieces) {
        std::int32_t written = 0;
        EXPECT_EQ(hvCryptoCbc(context.get(), data.data() + done, static_cast<std::int32_t>(piece),
                              out.data() + produced, &written),
                  HV_SUCCESS);
        done += piece;
        produced += static_cast<std::size_t>(written);
    }
    std::int32_t written = 0;
    EXPECT_EQ(hvCryptoCbcFinal(context.get(), data.data() + done,
                               static_cast<std::int32_t>(data.size() - done), mode,
                               out.data() + produced, &written),
              HV_SUCCESS);
    // Trims the buffer to the bytes actually written by the steps and the final call, so removing
    // padding on decryption shortens the result.
    out.resize(produced + static_cast<std::size_t>(written));
    return out;
}

// Applies ISO/IEC 9797-1 method 2 by hand: 0x80, then zeros up to a multiple of 8. At least one
// byte is always added, so 5 bytes become 8 and 8 bytes become 16.
bytes isoPadded(bytes data) {
    data.push_back(0x80);
    while (data.size() % 8) data.push_back(0);
    return data;
}

// Splits total into random pieces of at most 40 bytes that never exceed what is left, and stops
// early at random. The unsplit rest is left for the final call in cbc.
std::vector<std::size_t> randomPieces(Random& random, std::size_t total) {
    std::vector<std::size_t> pieces;
    std::size_t left = total;
    while (left > 0 && random.below(4) != 0) {
        const std::size_t piece = random.below(std::min<std::size_t>(left, 40) + 1);
        pieces.push_back(piece);
        left -= piece;
    }
    return pieces;
}

TEST(Tdea, Sp800_67ExampleWithThreeKeys) {
    // Three distinct 8-byte parts, so this is three-key TDEA over three blocks.
    const bytes key = hex("0123456789ABCDEF 23456789ABCDEF01 456789ABCDEF0123");
    const bytes plain = text("The qufck brown fox jump");
    const bytes cipher = hex("A826FD8CE53B855F CCE21C8112256FE6 68D5C05DD9B6B900");
    EXPECT_EQ(toHex(ecb(hvCryptoAlgDES3, HV_ENCRYPT, key, plain)), toHex(cipher));
    EXPECT_EQ(ecb(hvCryptoAlgDES3, HV_DECRYPT, key, cipher), plain);
}

TEST(Tdea, TwoKeyKnownAnswer) {
    // A 16-byte key is the two-key form, in which the third part is K1.
    const bytes key = hex("0123456789ABCDEF FEDCBA9876543210");
    EXPECT_EQ(toHex(ecb(hvCryptoAlgDES3, HV_ENCRYPT, key, hex("0123456789ABCDE7"))),
              toHex(hex("7F1D0A77826B8AFF")));
}

TEST(Tdea, SixteenByteKeyIsTheTwentyFourByteKeyWithK3EqualK1) {
    Random random;
    for (int i = 0; i < 20; ++i) {
        const bytes key16 = random.next(16);
        bytes key24 = key16;
        // Appending K1 to the 16-byte key gives K1 K2 K1. Both key forms must then encipher the
        // same 4 blocks identically.
        key24.insert(key24.end(), key16.begin(), key16.begin() + 8);
        const bytes data = random.next(32);
        EXPECT_EQ(ecb(hvCryptoAlgDES3, HV_ENCRYPT, key16, data),
                  ecb(hvCryptoAlgDES3, HV_ENCRYPT, key24, data));
    }
}

// With K1 = K2 = K3, the middle decryption cancels the first encryption, leaving single DES. The
// ECB result must therefore equal the first three rows of the DES known-answer table.
TEST(Tdea, EqualPartsGiveSingleDes) {
    const bytes k = hex("0123456789ABCDEF");
    bytes key = k;
    key.insert(key.end(), k.begin(), k.end());
    key.insert(key.end(), k.begin(), k.end());
    // FIPS 81 appendix B, ECB and CBC with vector 1234567890ABCDEF.
    const bytes plain = text("Now is the time for all ");
    EXPECT_EQ(toHex(ecb(hvCryptoAlgDES3, HV_ENCRYPT, key, plain)),
              toHex(hex("3FA40E8A984D4815 6A271787AB8883F9 893D51EC4B563B53")));
    EXPECT_EQ(toHex(cbc(HV_ENCRYPT, key, hex("1234567890ABCDEF"), plain, HV_PAD_NONE)),
              toHex(hex("E5C7CDDE872BF27C 43E934008C389C0F 683788499A7C05F6")));
}

TEST(Tdea, CbcAgreesWithOpenSslForBothKeySizesModesAndPieces) {
    Random random;
    for (int i = 0; i < 300; ++i) {
        // Even cases use three keys and odd cases use two, each paired with the matching OpenSSL
        // cipher.
        const bool threeKeys = i % 2 == 0;
        const EVP_CIPHER* reference = threeKeys ? EVP_des_ede3_cbc() : EVP_des_ede_cbc();
        const bytes key = random.next(threeKeys ? 24 : 16);
        const bytes iv = random.next(8);
        const bytes data = random.next(random.below(100));
        // whole is data cut down to whole blocks, for example 21 bytes become 16, because the
        // unpadded mode needs full blocks.
        const bytes whole(data.begin(), data.begin() + static_cast<long>(data.size() / 8 * 8));
        SCOPED_TRACE(testing::Message() << "case " << i << " length " << data.size());

        // evp from the support header is the reference. Its last flag is true only for the PKCS#5
        // case.
        const bytes none = evp(reference, key, iv, whole, true, false);
        EXPECT_EQ(cbc(HV_ENCRYPT, key, iv, whole, HV_PAD_NONE, randomPieces(random, whole.size())),
                  none);
        // A final decryption needs at least one block.
        if (!none.empty()) {
            EXPECT_EQ(
                cbc(HV_DECRYPT, key, iv, none, HV_PAD_NONE, randomPieces(random, none.size())),
                whole);
        }

        const bytes pkcs5 = evp(reference, key, iv, data, true, true);
        EXPECT_EQ(cbc(HV_ENCRYPT, key, iv, data, HV_PAD_PKCS5, randomPieces(random, data.size())),
                  pkcs5);
        EXPECT_EQ(cbc(HV_DECRYPT, key, iv, pkcs5, HV_PAD_PKCS5, randomPieces(random, pkcs5.size())),
                  data);

        // OpenSSL has no method-2 padding, so the data is padded with isoPadded and then
        // enciphered unpadded.
        const bytes iso = evp(reference, key, iv, isoPadded(data), true, false);
        EXPECT_EQ(
            cbc(HV_ENCRYPT, key, iv, data, HV_PAD_ISO9797_M2, randomPieces(random, data.size())),
            iso);
        EXPECT_EQ(
            cbc(HV_DECRYPT, key, iv, iso, HV_PAD_ISO9797_M2, randomPieces(random, iso.size())),
            data);
    }
}

// Every data length up to 40 blocks and 16 KiB, in one step and in steps that split the data
// anywhere, so that runs of whole blocks and the pending bytes around them meet every way.
TEST(Tdea, CbcOfEveryLengthAgreesWithOpenSsl) {
    Random random;
    std::vector<std::size_t> lengths;
    // Lengths 0 to 320 bytes cover 0 to 40 blocks, with 16384 added as one long case.
    for (std::size_t length = 0; length <= 320; ++length) lengths.push_back(length);
    lengths.push_back(16384);
    for (std::size_t length : lengths) {
        const bool threeKeys = length % 2 == 0;
        const EVP_CIPHER* reference = threeKeys ? EVP_des_ede3_cbc() : EVP_des_ede_cbc();
        const bytes key = random.next(threeKeys ? 24 : 16);
        const bytes iv = random.next(8);
        const bytes data = random.next(length);
        SCOPED_TRACE(testing::Message() << "length " << length);
        const bytes iso = evp(reference, key, iv, isoPadded(data), true, false);
        const std::vector<std::size_t> split = {length / 3, length / 3 + 1};
        // Each length runs once with all data in the final call and once split.
        for (const auto& pieces : {std::vector<std::size_t>{}, split}) {
            if (pieces.size() == 2 && pieces[0] + pieces[1] > length) continue;
            EXPECT_EQ(cbc(HV_ENCRYPT, key, iv, data, HV_PAD_ISO9797_M2, pieces), iso);
            EXPECT_EQ(cbc(HV_DECRYPT, key, iv, iso, HV_PAD_ISO9797_M2, pieces), data);
        }
    }
}

// The final decryption query deciphers only what the unpadding needs; its count and verdict
// are those of the writing call, over long data and short.
TEST(Tdea, FinalDecryptionQueryAgreesWithTheWritingCall) {
    Random random;
    for (std::size_t blocks = 1; blocks <= 20; ++blocks)
        for (bool goodPadding : {true, false}) {
            const bytes key = random.next(24);
            // The plaintext ends 80 00 00, a valid method-2 tail. The bad case sets the last byte
            // to 01, so that the unpadding has to fail.
            bytes plain = random.next(8 * blocks - 3);
            plain.insert(plain.end(), {0x80, 0x00, 0x00});
            if (!goodPadding) plain.back() = 0x01;
            // The reference uses an all-zero vector while set-up passes none, so the test relies
            // on a missing vector meaning eight zero bytes.
            const bytes cipher = evp(EVP_des_ede3_cbc(), key, bytes(8, 0), plain, true, false);
            SCOPED_TRACE(testing::Message() << blocks << " blocks");
            Context context;
            ASSERT_EQ(hvCryptoCbcInit(context.get(), hvCryptoAlgDES3, HV_DECRYPT, key.data(), 24,
                                      nullptr, 0),
                      HV_SUCCESS);
            // Starting at -1 shows whether a call left the count untouched.
            std::int32_t queried = -1;
            // A null output makes this a query for the count only. The same context then serves
            // the writing call, so the query must not use up its state.
            const std::uint32_t queryStatus =
                hvCryptoCbcFinal(context.get(), cipher.data(), static_cast<std::int32_t>(cipher.size()),
                                 HV_PAD_ISO9797_M2, nullptr, &queried);
            bytes out(cipher.size());
            std::int32_t written = -1;
            const std::uint32_t status =
                hvCryptoCbcFinal(context.get(), cipher.data(), static_cast<std::int32_t>(cipher.size()),
                                 HV_PAD_ISO9797_M2, out.data(), &written);
            EXPECT_EQ(queryStatus, status);
            if (goodPadding) {
                ASSERT_EQ(status, HV_SUCCESS);
                EXPECT_EQ(queried, written);
                out.resize(static_cast<std::size_t>(written));
                // The result is the plaintext without its 3 padding bytes.
                EXPECT_EQ(out, bytes(plain.begin(), plain.end() - 3));
            } else {
                EXPECT_EQ(status, HV_BAD_PADDING);
            }
        }
}

TEST(Tdea, EcbAgreesWithOpenSsl) {
    Random random;
    for (int i = 0; i < 100; ++i) {
        const bool threeKeys = i % 2 == 0;
        const EVP_CIPHER* reference = threeKeys ? EVP_des_ede3_ecb() : EVP_des_ede_ecb();
        const bytes key = random.next(threeKeys ? 24 : 16);
        const bytes data = random.next(8 * random.below(10));
        // Data holds 0 to 9 whole blocks, and the reference takes no vector.
        const bytes expected = evp(reference, key, {}, data, true, false);
        EXPECT_EQ(ecb(hvCryptoAlgDES3, HV_ENCRYPT, key, data), expected);
        EXPECT_EQ(ecb(hvCryptoAlgDES3, HV_DECRYPT, key, expected), data);
    }
}

// The lite variant must act as single DES under the first 8 key bytes, whatever the key length.
// The CBC chain is built by hand: XOR the block into the previous ciphertext (the vector at the
// start), then encipher.
TEST(Tdea, LiteVariantIsSingleDesUnderK1) {
    Random random;
    for (int i = 0; i < 20; ++i) {
        const bytes key = random.next(i % 2 ? 16 : 24);
        const bytes k1(key.begin(), key.begin() + 8);
        const bytes iv = random.next(8);
        const bytes data = random.next(8 * (1 + random.below(6)));
        bytes expected;
        bytes chain = iv;
        for (std::size_t at = 0; at < data.size(); at += 8) {
            for (std::size_t j = 0; j < 8; ++j) chain[j] ^= data[at + j];
            chain = desBlock(k1.data(), chain, true);
            expected.insert(expected.end(), chain.begin(), chain.end());
        }
        EXPECT_EQ(cbc(HV_ENCRYPT, key, iv, data, HV_PAD_NONE, {}, hvCryptoAlgDES3_Lite), expected);
        EXPECT_EQ(cbc(HV_DECRYPT, key, iv, expected, HV_PAD_NONE, {}, hvCryptoAlgDES3_Lite), data);
        // The single-DES block function works in place.
        bytes block = data;
        block.resize(8);
        Context context;
        ASSERT_EQ(hvCryptoEcbInit(context.get(), hvCryptoAlgDES3_Lite, HV_ENCRYPT, key.data(),
                                  static_cast<std::int32_t>(key.size())),
                  HV_SUCCESS);
        // The same buffer is both input and output.
        ASSERT_EQ(hvCryptoEcb(context.get(), block.data(), 8, block.data()), HV_SUCCESS);
        EXPECT_EQ(block, desBlock(k1.data(), bytes(data.begin(), data.begin() + 8), true));
    }
}

TEST(Tdea, NonFinalDecryptionHoldsTheLastBlockBack) {
    Random random;
    const bytes key = random.next(24);
    const bytes plain = random.next(16);
    const bytes cipher = evp(EVP_des_ede3_cbc(), key, bytes(8, 0), plain, true, false);
    Context context;
    ASSERT_EQ(
        hvCryptoCbcInit(context.get(), hvCryptoAlgDES3, HV_DECRYPT, key.data(), 24, nullptr, 0),
        HV_SUCCESS);
    bytes out(16);
    std::int32_t written = -1;
    // The step receives both blocks but writes only 8. The last block is kept back for the final
    // call, which decides about padding.
    ASSERT_EQ(hvCryptoCbc(context.get(), cipher.data(), 16, out.data(), &written), HV_SUCCESS);
    EXPECT_EQ(written, 8);
    // The final call with no new input releases the kept block.
    ASSERT_EQ(hvCryptoCbcFinal(context.get(), nullptr, 0, HV_PAD_NONE, out.data() + 8, &written),
              HV_SUCCESS);
    EXPECT_EQ(written, 8);
    EXPECT_EQ(out, plain);
}

// Every row must be refused by CBC set-up, and rows without a vector also by ECB set-up. Between
// them they show that keys of 16 or 24 bytes, directions 0 and 1, and a vector of exactly 8 bytes
// when given are the accepted inputs. The 32-byte buffer keeps every tested key length within
// bounds.
TEST(Tdea, SetUpRefusals) {
    const bytes key = bytes(32, 0x11);
    const bytes iv = bytes(16, 0x22);
    const struct {
        const char* name;
        hvCryptoAlgorithm algorithm;
        std::int32_t direction;
        const unsigned char* key;
        std::int32_t keyLength;
        const unsigned char* iv;
        std::int32_t ivLength;
    } cases[] = {
        {"key of 8", hvCryptoAlgDES3, 0, key.data(), 8, nullptr, 0},
        {"key of 15", hvCryptoAlgDES3, 0, key.data(), 15, nullptr, 0},
        {"key of 17", hvCryptoAlgDES3, 0, key.data(), 17, nullptr, 0},
        {"key of 32", hvCryptoAlgDES3, 0, key.data(), 32, nullptr, 0},
        {"null key", hvCryptoAlgDES3, 0, nullptr, 24, nullptr, 0},
        {"direction 2", hvCryptoAlgDES3, 2, key.data(), 24, nullptr, 0},
        {"direction -1", hvCryptoAlgDES3, -1, key.data(), 24, nullptr, 0},
        {"lite key of 8", hvCryptoAlgDES3_Lite, 0, key.data(), 8, nullptr, 0},
        {"vector of 7", hvCryptoAlgDES3, 0, key.data(), 24, iv.data(), 7},
        {"vector of 9", hvCryptoAlgDES3, 0, key.data(), 24, iv.data(), 9},
        {"vector of 0 given", hvCryptoAlgDES3, 0, key.data(), 24, iv.data(), 0},
        {"digest algorithm", hvCryptoAlgMD5, 0, key.data(), 24, nullptr, 0},
        {"no algorithm", nullptr, 0, key.data(), 24, nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Context context;
        EXPECT_EQ(hvCryptoCbcInit(context.get(), c.algorithm, c.direction, c.key, c.keyLength, c.iv,
                                  c.ivLength),
                  HV_BAD_ARGUMENT);
        if (!c.iv) {
            Context ecbContext;
            EXPECT_EQ(
                hvCryptoEcbInit(ecbContext.get(), c.algorithm, c.direction, c.key, c.keyLength),
                HV_BAD_ARGUMENT);
        }
    }
    EXPECT_EQ(hvCryptoCbcInit(nullptr, hvCryptoAlgDES3, 0, key.data(), 24, nullptr, 0),
              HV_BAD_ARGUMENT);
    // The algorithm handles are set-up functions in their own right, taking context, direction,
    // key and length. Called directly with a null context, each must refuse.
    EXPECT_EQ(hvCryptoAlgDES3(nullptr, 0, key.data(), 24), HV_BAD_ARGUMENT);
    EXPECT_EQ(hvCryptoAlgMD5(nullptr, 0, nullptr, 0), HV_BAD_ARGUMENT);
    EXPECT_EQ(hvCryptoAlgSHA1(nullptr, 0, nullptr, 0), HV_BAD_ARGUMENT);
}

TEST(Tdea, RefusedSetUpCanStillBeFreedAndFreeWipesTheRecord) {
    // A raw zeroed record is used here so that its fields can be read directly.
    tag_CryptoContext context;
    std::memset(&context, 0, sizeof context);
    const bytes key(24, 0x5A);
    // The 23-byte key is refused, yet freeHook is set, so even a failed set-up has to be followed
    // by hvCryptoFree.
    ASSERT_EQ(hvCryptoAlgDES3(&context, 0, key.data(), 23), HV_BAD_ARGUMENT);
    EXPECT_NE(context.freeHook, nullptr);
    EXPECT_EQ(hvCryptoFree(&context), HV_SUCCESS);

    ASSERT_EQ(hvCryptoCbcInit(&context, hvCryptoAlgDES3, 0, key.data(), 24, key.data(), 8),
              HV_SUCCESS);
    EXPECT_EQ(context.algorithm, hvCryptoAlgDES3);
    EXPECT_EQ(context.blockLength, 8);
    EXPECT_EQ(context.keyLength, 24);
    EXPECT_EQ(context.digestLength, 0);
    EXPECT_EQ(hvCryptoFree(&context), HV_SUCCESS);
    const unsigned char* raw = reinterpret_cast<const unsigned char*>(&context);
    // After the record is freed, every byte of it must be zero, key material included.
    EXPECT_EQ(std::count(raw, raw + sizeof context, 0), static_cast<long>(sizeof context));
    EXPECT_EQ(hvCryptoFree(nullptr), HV_BAD_ARGUMENT);

    // The same record serves again, for another algorithm.
    ASSERT_EQ(hvCryptoHashInit(&context, hvCryptoAlgSHA1), HV_SUCCESS);
    EXPECT_EQ(hvCryptoFree(&context), HV_SUCCESS);
}

TEST(Tdea, StepRefusals) {
    const bytes key(24, 0x33);
    bytes data(16, 0x44);
    bytes out(32);
    std::int32_t written = 0;
    Context context;
    ASSERT_EQ(hvCryptoCbcInit(context.get(), hvCryptoAlgDES3, 0, key.data(), 24, nullptr, 0),
              HV_SUCCESS);
    // Each call breaks exactly one argument: null context, null count, negative length, or null
    // input with a nonzero length.
    EXPECT_EQ(hvCryptoCbc(nullptr, data.data(), 8, out.data(), &written), HV_BAD_ARGUMENT);
    EXPECT_EQ(hvCryptoCbc(context.get(), data.data(), 8, out.data(), nullptr), HV_BAD_ARGUMENT);
    EXPECT_EQ(hvCryptoCbc(context.get(), data.data(), -1, out.data(), &written), HV_BAD_ARGUMENT);
    EXPECT_EQ(hvCryptoCbc(context.get(), nullptr, 8, out.data(), &written), HV_BAD_ARGUMENT);
    EXPECT_EQ(hvCryptoCbcFinal(context.get(), nullptr, 8, 2, out.data(), &written),
              HV_BAD_ARGUMENT);
    // ECB calls on this CBC context differ only by argument. A length of 7 reports
    // HV_NOT_WHOLE_BLOCKS rather than HV_BAD_ARGUMENT, and length 0 with null buffers succeeds.
    EXPECT_EQ(hvCryptoEcb(context.get(), data.data(), 7, out.data()), HV_NOT_WHOLE_BLOCKS);
    EXPECT_EQ(hvCryptoEcb(context.get(), nullptr, 8, out.data()), HV_BAD_ARGUMENT);
    EXPECT_EQ(hvCryptoEcb(context.get(), data.data(), 8, nullptr), HV_BAD_ARGUMENT);
    EXPECT_EQ(hvCryptoEcb(context.get(), data.data(), -8, out.data()), HV_BAD_ARGUMENT);
    EXPECT_EQ(hvCryptoEcb(nullptr, data.data(), 8, out.data()), HV_BAD_ARGUMENT);
    EXPECT_EQ(hvCryptoEcb(context.get(), nullptr, 0, nullptr), HV_SUCCESS);

    // A digest context, or one never set up, is no cipher.
    Context digest;
    ASSERT_EQ(hvCryptoHashInit(digest.get(), hvCryptoAlgMD5), HV_SUCCESS);
    EXPECT_EQ(hvCryptoCbc(digest.get(), data.data(), 8, out.data(), &written), HV_BAD_ARGUMENT);
    EXPECT_EQ(hvCryptoEcb(digest.get(), data.data(), 8, out.data()), HV_BAD_ARGUMENT);
    Context empty;
    EXPECT_EQ(hvCryptoCbcFinal(empty.get(), data.data(), 8, 0, nullptr, &written), HV_BAD_ARGUMENT);
    EXPECT_EQ(hvCryptoMacUpdate(empty.get(), data.data(), 8), HV_BAD_ARGUMENT);
}

TEST(Tdea, LengthsBeyondThirtyTwoBitsAreRefused) {
    const bytes key(24, 0x33);
    Context context;
    ASSERT_EQ(hvCryptoCbcInit(context.get(), hvCryptoAlgDES3, 0, key.data(), 24, nullptr, 0),
              HV_SUCCESS);
    std::int32_t length = 0;
    // INT32_MAX bytes rounded up to whole blocks cannot be counted in an int32, so even this
    // query, with null input and output, must be refused.
    EXPECT_EQ(hvCryptoCbcFinal(context.get(), nullptr, INT32_MAX, 2, nullptr, &length),
              HV_BAD_ARGUMENT);
}

}  // namespace
