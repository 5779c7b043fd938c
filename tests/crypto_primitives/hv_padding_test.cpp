// The final CBC step's padding modes and its length queries, as one table: every row first
// asks for the length (which must leave the context untouched) and then makes the writing
// call on the same context.
#include <gtest/gtest.h>

#include "crypto_test_support.h"

namespace {

using namespace crypto_test;

const bytes KEY = hex("0123456789ABCDEF 23456789ABCDEF01 456789ABCDEF0123");

struct PaddingCase {
    const char* name;
    std::int32_t direction;
    std::int32_t mode;
    // Encryption: the plain text. Decryption: the plain text whose raw (unpadded) encipherment
    // is the input, or nullptr with `rawLength` random cipher bytes.
    const char* input;
    int rawLength;
    std::uint32_t queryStatus;
    std::int32_t queryLength;
    std::uint32_t status;
    // Encryption: the padded plain text behind the expected cipher text. Decryption: the plain
    // text written. nullptr: not checked.
    const char* output;
};

const std::uint32_t OK = HV_SUCCESS;
const std::uint32_t BAD = HV_BAD_ARGUMENT;
const std::uint32_t PADDING = HV_BAD_PADDING;
const std::uint32_t BLOCKS = HV_NOT_WHOLE_BLOCKS;
const std::int32_t E = HV_ENCRYPT;
const std::int32_t D = HV_DECRYPT;

const PaddingCase CASES[] = {
    // Encryption, mode 0: whole blocks only.
    {"enc none empty", E, 0, "", -1, OK, 0, OK, ""},
    {"enc none one block", E, 0, "0102030405060708", -1, OK, 8, OK, "0102030405060708"},
    {"enc none pending", E, 0, "0102030405", -1, BLOCKS, 0, BLOCKS, ""},
    {"enc none whole blocks written before refusal", E, 0, "01020304050607080910111213", -1, BLOCKS,
     0, BLOCKS, "0102030405060708"},
    // Mode 1: PKCS#5.
    {"enc pkcs5 empty", E, 1, "", -1, OK, 8, OK, "0808080808080808"},
    {"enc pkcs5 five", E, 1, "0102030405", -1, OK, 8, OK, "0102030405030303"},
    {"enc pkcs5 one block", E, 1, "0102030405060708", -1, OK, 16, OK,
     "0102030405060708 0808080808080808"},
    // Mode 2: ISO/IEC 9797-1 method 2.
    {"enc iso empty", E, 2, "", -1, OK, 8, OK, "8000000000000000"},
    {"enc iso seven", E, 2, "01020304050607", -1, OK, 8, OK, "0102030405060780"},
    {"enc iso one block", E, 2, "0102030405060708", -1, OK, 16, OK,
     "0102030405060708 8000000000000000"},
    // Mode 3: zeros only when bytes are pending; the query over a boundary is one block long.
    {"enc zeros empty", E, 3, "", -1, OK, 8, OK, ""},
    {"enc zeros five", E, 3, "0102030405", -1, OK, 8, OK, "0102030405000000"},
    {"enc zeros one block", E, 3, "0102030405060708", -1, OK, 16, OK, "0102030405060708"},
    {"enc unknown mode", E, 4, "01", -1, BAD, 0, BAD, nullptr},
    {"enc negative mode", E, -1, "01", -1, BAD, 0, BAD, nullptr},

    // Decryption, mode 0: the held block whole.
    {"dec none one block", D, 0, "0102030405060708", -1, OK, 8, OK, "0102030405060708"},
    {"dec none two blocks", D, 0, "0102030405060708 1112131415161718", -1, OK, 16, OK,
     "0102030405060708 1112131415161718"},
    {"dec none empty", D, 0, nullptr, 0, BLOCKS, 0, BLOCKS, nullptr},
    {"dec none twelve", D, 0, nullptr, 12, BLOCKS, 0, BLOCKS, nullptr},
    // Mode 1.
    {"dec pkcs5 three", D, 1, "0102030405030303", -1, OK, 5, OK, "0102030405"},
    {"dec pkcs5 whole block", D, 1, "0102030405060708 0808080808080808", -1, OK, 8, OK,
     "0102030405060708"},
    {"dec pkcs5 one", D, 1, "0102030405060701", -1, OK, 7, OK, "01020304050607"},
    {"dec pkcs5 zero byte", D, 1, "0102030405060700", -1, PADDING, 0, PADDING, nullptr},
    {"dec pkcs5 above block", D, 1, "0102030405060709", -1, PADDING, 0, PADDING, nullptr},
    {"dec pkcs5 one differs", D, 1, "0102030405020303", -1, PADDING, 0, PADDING, nullptr},
    {"dec pkcs5 empty", D, 1, nullptr, 0, BLOCKS, 0, BLOCKS, nullptr},
    {"dec pkcs5 twelve", D, 1, nullptr, 12, BLOCKS, 0, BLOCKS, nullptr},
    // Mode 2.
    {"dec iso 80 alone at the end", D, 2, "0102030405060780", -1, OK, 7, OK, "01020304050607"},
    {"dec iso 80 then zeros", D, 2, "0102030405800000", -1, OK, 5, OK, "0102030405"},
    {"dec iso whole padding block", D, 2, "8000000000000000", -1, OK, 0, OK, ""},
    {"dec iso after a data block", D, 2, "0102030405060708 8000000000000000", -1, OK, 8, OK,
     "0102030405060708"},
    {"dec iso zeros only", D, 2, "0000000000000000", -1, PADDING, 0, PADDING, nullptr},
    {"dec iso last non-zero not 80", D, 2, "0102030405810000", -1, PADDING, 0, PADDING, nullptr},
    {"dec iso no padding at all", D, 2, "0102030405060708", -1, PADDING, 0, PADDING, nullptr},
    {"dec iso twelve", D, 2, nullptr, 12, BLOCKS, 0, BLOCKS, nullptr},
    // Mode 3 is not offered for decryption.
    {"dec zeros", D, 3, "0102030405060708", -1, BAD, 0, BAD, nullptr},
    {"dec unknown mode", D, 7, "0102030405060708", -1, BAD, 0, BAD, nullptr},
};

TEST(CbcPadding, FinalStepAndLengthQueryTable) {
    Random random;
    for (const PaddingCase& c : CASES) {
        SCOPED_TRACE(c.name);
        bytes input;
        if (c.direction == E)
            input = hex(c.input);
        else if (c.input)
            input = evp(EVP_des_ede3_cbc(), KEY, bytes(8, 0), hex(c.input), true, false);
        else
            input = random.next(static_cast<std::size_t>(c.rawLength));
        const std::int32_t length = static_cast<std::int32_t>(input.size());

        Context context;
        ASSERT_EQ(hvCryptoCbcInit(context.get(), hvCryptoAlgDES3, c.direction, KEY.data(), 24,
                                  nullptr, 0),
                  OK);
        std::int32_t queried = -1;
        EXPECT_EQ(hvCryptoCbcFinal(context.get(), input.data(), length, c.mode, nullptr, &queried),
                  c.queryStatus);
        if (c.queryStatus == OK) {
            EXPECT_EQ(queried, c.queryLength);
        }

        bytes output(input.size() + 16, 0xEE);
        std::int32_t written = -1;
        EXPECT_EQ(
            hvCryptoCbcFinal(context.get(), input.data(), length, c.mode, output.data(), &written),
            c.status);
        if (!c.output) continue;
        ASSERT_GE(written, 0);
        output.resize(static_cast<std::size_t>(written));
        const bytes expected =
            c.direction == E ? evp(EVP_des_ede3_cbc(), KEY, bytes(8, 0), hex(c.output), true, false)
                             : hex(c.output);
        EXPECT_EQ(toHex(output), toHex(expected));
        // Only the zero padding over a block boundary makes the query larger than the write.
        if (c.status == OK && !(c.direction == E && c.mode == 3 && input.size() % 8 == 0)) {
            EXPECT_EQ(written, c.queryLength);
        }
    }
}

TEST(CbcPadding, NonFinalQueriesCountWholeBlocks) {
    const struct {
        std::int32_t direction;
        std::int32_t first;   // bytes fed by a writing non-final step first
        std::int32_t length;  // bytes of the query
        std::int32_t expected;
    } cases[] = {
        {E, 0, 0, 0}, {E, 0, 7, 0}, {E, 0, 8, 8},  {E, 3, 5, 8},   {E, 3, 20, 16},
        {D, 0, 0, 0}, {D, 0, 1, 0}, {D, 0, 8, 0},  {D, 0, 9, 8},   {D, 0, 16, 8},
        {D, 8, 0, 0}, {D, 8, 1, 8}, {D, 3, 13, 8}, {D, 3, 14, 16},
    };
    Random random;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.direction << " " << c.first << " " << c.length);
        Context context;
        ASSERT_EQ(hvCryptoCbcInit(context.get(), hvCryptoAlgDES3, c.direction, KEY.data(), 24,
                                  nullptr, 0),
                  OK);
        const bytes first = random.next(static_cast<std::size_t>(c.first));
        bytes sink(32);
        std::int32_t written = 0;
        ASSERT_EQ(hvCryptoCbc(context.get(), first.data(), c.first, sink.data(), &written), OK);
        std::int32_t queried = -1;
        EXPECT_EQ(hvCryptoCbc(context.get(), nullptr, c.length, nullptr, &queried), OK);
        EXPECT_EQ(queried, c.expected);
        // The query is exact: the writing step reports the same count.
        const bytes more = random.next(static_cast<std::size_t>(c.length));
        bytes output(64);
        ASSERT_EQ(hvCryptoCbc(context.get(), more.data(), c.length, output.data(), &written), OK);
        EXPECT_EQ(written, c.expected);
    }
}

}  // namespace
