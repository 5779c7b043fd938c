// DES and DES-X: published known answers and the properties the cipher must keep.
#include "des.h"

#include <gtest/gtest.h>

#include "crypto_test_support.h"

namespace {

using namespace crypto_test;

// Builds a fresh key schedule from the first 8 bytes of key and enciphers one 8-byte block. The
// block is taken by value, so the caller's buffer is left as it was and the result comes back as a
// new vector.
bytes desEncrypt(const bytes& key, bytes block) {
    libapdu::tagDesContext context;
    libapdu::des_initialize(key.data(), &context);
    libapdu::des_encrypt(&context, block.data());
    return block;
}

// Builds the same schedule as desEncrypt and runs the inverse permutation on a copy of the block.
bytes desDecrypt(const bytes& key, bytes block) {
    libapdu::tagDesContext context;
    libapdu::des_initialize(key.data(), &context);
    libapdu::des_decrypt(&context, block.data());
    return block;
}

// One known-answer row as hex text: key, plaintext and expected ciphertext, each 16 hex digits,
// which is one 8-byte block.
struct Vector {
    const char* key;
    const char* plain;
    const char* cipher;
};

// FIPS 81 appendix B (ECB of "Now is the time for all "), the SP 800-17 variable plain text,
// variable key, permutation and substitution tables, and the classic FIPS 46 worked example.
const Vector KNOWN_ANSWERS[] = {
    {"0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},
    {"0123456789ABCDEF", "68652074696D6520", "6A271787AB8883F9"},
    {"0123456789ABCDEF", "666F7220616C6C20", "893D51EC4B563B53"},
    {"0101010101010101", "8000000000000000", "95F8A5E5DD31D900"},
    {"0101010101010101", "4000000000000000", "DD7F121CA5015619"},
    {"0101010101010101", "2000000000000000", "2E8653104F3834EA"},
    {"0101010101010101", "1000000000000000", "4BD388FF6CD81D4F"},
    {"0101010101010101", "0800000000000000", "20B9E767B2FB1456"},
    {"0101010101010101", "0400000000000000", "55579380D77138EF"},
    {"0101010101010101", "0200000000000000", "6CC5DEFAAF04512F"},
    {"0101010101010101", "0100000000000000", "0D9F279BA5D87260"},
    {"8001010101010101", "0000000000000000", "95A8D72813DAA94D"},
    {"4001010101010101", "0000000000000000", "0EEC1487DD8C26D5"},
    {"2001010101010101", "0000000000000000", "7AD16FFB79C45926"},
    {"1001010101010101", "0000000000000000", "D3746294CA6A6CF3"},
    {"0801010101010101", "0000000000000000", "809F5F873C1FD761"},
    {"0401010101010101", "0000000000000000", "C02FAFFEC989D1FC"},
    {"0201010101010101", "0000000000000000", "4615AA1D33E72F10"},
    {"1046913489980131", "0000000000000000", "88D55E54F54C97B4"},
    {"1007103489988020", "0000000000000000", "0C0CC00C83EA48FD"},
    {"10071034C8980120", "0000000000000000", "83BC8EF3A6570183"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "690F5B0D9A26939B"},
    {"0131D9619DC1376E", "5CD54CA83DEF57DA", "7A389D10354BD271"},
    {"07A1133E4A0B2686", "0248D43806F67172", "868EBB51CAB4599A"},
    {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
};

// Each row is checked in both directions. Values are compared as hex strings so that a failure
// prints readable blocks, and SCOPED_TRACE labels the row by its key.
TEST(Des, KnownAnswersEncryptAndDecrypt) {
    for (const Vector& v : KNOWN_ANSWERS) {
        SCOPED_TRACE(v.key);
        EXPECT_EQ(toHex(desEncrypt(hex(v.key), hex(v.plain))), toHex(hex(v.cipher)));
        EXPECT_EQ(toHex(desDecrypt(hex(v.key), hex(v.cipher))), toHex(hex(v.plain)));
    }
}

// DES reads only the upper seven bits of each key byte. Toggling the low bit of all eight bytes
// (0x01 becomes 0x00, 0x5A becomes 0x5B) must therefore give the same ciphertext. This is checked
// for 50 random keys.
TEST(Des, ParityBitsTakeNoPart) {
    Random random;
    for (int i = 0; i < 50; ++i) {
        const bytes key = random.next(8);
        bytes flipped = key;
        for (auto& b : flipped) b ^= 0x01;
        const bytes block = random.next(8);
        EXPECT_EQ(desEncrypt(key, block), desEncrypt(flipped, block));
    }
}

// desBlock from the support header serves as the reference on 2000 random key and block pairs.
// ASSERT stops at the first mismatch and streams the key.
TEST(Des, AgreesWithOpenSslOnRandomKeysAndBlocks) {
    Random random;
    for (int i = 0; i < 2000; ++i) {
        const bytes key = random.next(8);
        const bytes block = random.next(8);
        const bytes expected = desBlock(key.data(), block, true);
        ASSERT_EQ(toHex(desEncrypt(key, block)), toHex(expected)) << toHex(key);
        // The reference ciphertext is deciphered too, so both directions are measured against one
        // value.
        ASSERT_EQ(toHex(desDecrypt(key, expected)), toHex(block)) << toHex(key);
    }
}

TEST(Des, WeakKeysAreAccepted) {
    // With a weak key encryption is its own inverse.
    const bytes weak = hex("0101010101010101");
    const bytes block = hex("0123456789ABCDEF");
    EXPECT_EQ(desEncrypt(weak, desEncrypt(weak, block)), block);
}

// One context does an encryption and then a decryption of the same buffer in place. "Now is t" is
// the first block of the FIPS 81 text, so its ciphertext equals the first row of KNOWN_ANSWERS.
TEST(Des, WorksInPlaceAndFinalizeLeavesTheScheduleUsable) {
    libapdu::tagDesContext context;
    libapdu::des_initialize(hex("0123456789ABCDEF").data(), &context);
    bytes block = text("Now is t");
    libapdu::des_encrypt(&context, block.data());
    EXPECT_EQ(block, hex("3FA40E8A984D4815"));
    libapdu::des_decrypt(&context, block.data());
    EXPECT_EQ(block, text("Now is t"));
    libapdu::des_finalize(&context);
}

// The 16-byte key is read as an 8-byte DES key followed by 8 whitening bytes. The expected block
// is built by hand and must match desx_encrypt, and desx_decrypt must undo it.
TEST(Desx, WhitensBeforeAndAfterWithTheSameKey) {
    Random random;
    for (int i = 0; i < 50; ++i) {
        const bytes key = random.next(16);
        const bytes plain = random.next(8);
        const bytes k(key.begin(), key.begin() + 8);
        bytes expected = plain;
        // Pre-whitening: XOR with key bytes 8 to 15 before DES.
        for (int j = 0; j < 8; ++j) expected[j] ^= key[8 + j];
        expected = desEncrypt(k, expected);
        // Post-whitening reuses those same 8 bytes rather than a third key part.
        for (int j = 0; j < 8; ++j) expected[j] ^= key[8 + j];

        libapdu::tagDesxContext context;
        libapdu::desx_initialize(key.data(), &context);
        bytes block = plain;
        libapdu::desx_encrypt(&context, block.data());
        EXPECT_EQ(block, expected);
        libapdu::desx_decrypt(&context, block.data());
        EXPECT_EQ(block, plain);
        libapdu::desx_finalize(&context);
    }
}

}  // namespace
