// Wiping allocation, zeroing, and random bytes from the system source.
#include <gtest/gtest.h>

#include <cstring>

#include "crypto_test_support.h"
#include "support/replaced_random.h"

namespace {

using namespace crypto_test;

// Sizes of zero or below give null, and freeing null is accepted.
TEST(Memory, AllocateZeroFree) {
    EXPECT_EQ(hvAllocateMemory(0), nullptr);
    EXPECT_EQ(hvAllocateMemory(-5), nullptr);
    hvFreeMemory(nullptr);

    unsigned char* block = static_cast<unsigned char*>(hvAllocateMemory(100));
    ASSERT_NE(block, nullptr);
    // The block must be aligned for any fundamental type.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignof(std::max_align_t), 0u);
    std::memset(block, 0xAB, 100);
    // Only the first 60 of 100 bytes are zeroed; the last 40 must keep the 0xAB fill.
    EXPECT_EQ(hvZeroMemory(block, 60), HV_SUCCESS);
    EXPECT_EQ(std::count(block, block + 60, 0), 60);
    EXPECT_EQ(std::count(block + 60, block + 100, 0xAB), 40);
    hvFreeMemory(block);

    // A null pointer is accepted only with a zero length.
    EXPECT_EQ(hvZeroMemory(nullptr, 0), HV_SUCCESS);
    EXPECT_EQ(hvZeroMemory(nullptr, 1), HV_BAD_ARGUMENT);
    unsigned char small[4] = {1, 2, 3, 4};
    EXPECT_EQ(hvZeroMemory(small, -1), HV_BAD_ARGUMENT);
    // A negative length is refused before any byte of the buffer is touched.
    EXPECT_EQ(small[0], 1);
}

TEST(Random, FillsTheBufferFromTheSystemSource) {
    bytes first(64, 0);
    bytes second(64, 0);
    ASSERT_EQ(hvCryptoRandomGenerate(nullptr, first.data(), 64), HV_SUCCESS);
    ASSERT_EQ(hvCryptoRandomGenerate(nullptr, second.data(), 64), HV_SUCCESS);
    // Sixty-four zero bytes, or two equal 64-byte draws, would reveal a source that writes nothing
    // or repeats itself.
    EXPECT_NE(first, bytes(64, 0));
    EXPECT_NE(first, second);
}

TEST(Random, Refusals) {
    bytes buffer(8, 0xEE);
    EXPECT_EQ(hvCryptoRandomGenerate(nullptr, nullptr, 8), HV_BAD_ARGUMENT);
    EXPECT_EQ(hvCryptoRandomGenerate(nullptr, buffer.data(), 0), HV_BAD_ARGUMENT);
    EXPECT_EQ(hvCryptoRandomGenerate(nullptr, buffer.data(), -1), HV_BAD_ARGUMENT);
    // There is no other generator: a random context cannot be served, and saying so beats
    // reporting bytes that were never written.
    int someContext = 0;
    EXPECT_EQ(hvCryptoRandomGenerate(&someContext, buffer.data(), 8), HV_BAD_ARGUMENT);
    // None of the refused calls may have written into the buffer.
    EXPECT_EQ(buffer, bytes(8, 0xEE));
}

TEST(Random, FailingSourceIsReported) {
    // The returned object stays in scope until the test ends, so the generate call below runs
    // while it exists.
    const auto failing = testing_support::ReplacedRandomSource::failing();
    bytes buffer(16, 0);
    const std::uint32_t status = hvCryptoRandomGenerate(nullptr, buffer.data(), 16);
    EXPECT_NE(status, HV_SUCCESS);
    EXPECT_EQ(status, HV_RANDOM_FAILED);
}

}  // namespace
