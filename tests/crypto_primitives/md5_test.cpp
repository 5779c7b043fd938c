// MD5 in the reference interface: RFC 1321 appendix A.5, piecewise input and both padding
// lengths, cross-checked against OpenSSL.
#include "md5.h"

#include <gtest/gtest.h>
#include <openssl/md5.h>

#include "crypto_test_support.h"

namespace {

using namespace crypto_test;

// Feeds each listed piece in order, then the remainder in one last update, so the pieces must sum
// to at most the message size; an empty list means a single update.
std::string md5Hex(const bytes& message, const std::vector<std::size_t>& pieces = {}) {
    libapdu::MD5_CTX context;
    libapdu::MD5Init(&context);
    std::size_t done = 0;
    for (std::size_t piece : pieces) {
        // The reference interface takes 32-bit lengths.
        libapdu::MD5Update(&context, message.data() + done, static_cast<std::uint32_t>(piece));
        done += piece;
    }
    libapdu::MD5Update(&context, message.data() + done,
                       static_cast<std::uint32_t>(message.size() - done));
    bytes digest(16);
    libapdu::MD5Final(digest.data(), &context);
    return toHex(digest);
}

std::string opensslMd5(const bytes& message) {
    bytes digest(16);
    MD5(message.data(), message.size(), digest.data());
    return toHex(digest);
}

TEST(Md5, Rfc1321TestSuite) {
    const struct {
        const char* message;
        const char* digest;
    } suite[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "D174AB98D277D9F5A5611C2C9F419D9F"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57EDF4A22BE3C955AC49DA2E2107B67A"},
    };
    for (const auto& entry : suite)
        EXPECT_EQ(md5Hex(text(entry.message)), toHex(hex(entry.digest))) << entry.message;
}

TEST(Md5, BothPaddingLengthsAroundTheBlockEnd) {
    Random random;
    // MD5 padding adds 0x80 and an 8-byte length: 55 bytes fill exactly one 64-byte block (55 + 1
    // + 8), while 56 need a second block (65 bytes); 119 and 120 repeat this at the second block.
    for (std::size_t length : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 127u, 128u}) {
        const bytes message = random.next(length);
        EXPECT_EQ(md5Hex(message), opensslMd5(message)) << length;
    }
}

TEST(Md5, PiecesOfAnySizeGiveTheWholeMessageDigest) {
    Random random;
    const bytes message = random.next(300);
    const std::string whole = opensslMd5(message);
    // These pieces sum to 129, leaving 171 bytes for the last update, and zero-length updates fall
    // between full blocks.
    EXPECT_EQ(md5Hex(message, {0, 64, 0, 64, 1}), whole);
    EXPECT_EQ(md5Hex(message, {63, 1, 64, 0}), whole);
    EXPECT_EQ(md5Hex(message, {10, 54, 128}), whole);
    for (int round = 0; round < 20; ++round) {
        std::vector<std::size_t> pieces;
        std::size_t left = message.size();
        while (left > 0) {
            // A piece may be zero bytes long; the loop runs until no bytes are left.
            const std::size_t piece = random.below(std::min<std::size_t>(left, 100) + 1);
            pieces.push_back(piece);
            left -= piece;
        }
        EXPECT_EQ(md5Hex(message, pieces), whole);
    }
}

TEST(Md5, FinalZeroesTheContext) {
    libapdu::MD5_CTX context;
    libapdu::MD5Init(&context);
    const bytes message = text("secret PIN");
    libapdu::MD5Update(&context, message.data(), static_cast<std::uint32_t>(message.size()));
    unsigned char digest[16];
    libapdu::MD5Final(digest, &context);
    const unsigned char* raw = reinterpret_cast<const unsigned char*>(&context);
    // After the final step every byte of the context must be zero, so no trace of the message
    // stays behind.
    EXPECT_EQ(std::count(raw, raw + sizeof context, 0), static_cast<long>(sizeof context));
}

TEST(Md5, AgreesWithOpenSslOnRandomMessages) {
    Random random;
    for (int i = 0; i < 200; ++i) {
        const bytes message = random.next(random.below(1000));
        // ASSERT stops at the first mismatch, whose length is printed.
        ASSERT_EQ(md5Hex(message), opensslMd5(message)) << message.size();
    }
}

}  // namespace
