// The records that travel through the facets by value.
#include <gtest/gtest.h>

#include "libapdu.h"

using namespace libapdu;

// By default type and size are zero and both access bytes 0xFF; the constructor takes type, size,
// read access and write access in that order, which the distinct values in the second case show.
TEST(Records, FileInfoDefaultsAndExplicitValues) {
    const CFileInfo plain;
    EXPECT_EQ(plain.type, 0);
    EXPECT_EQ(plain.size, 0);
    EXPECT_EQ(plain.readAccess, 0xFF);
    EXPECT_EQ(plain.writeAccess, 0xFF);

    const CFileInfo given(1, 0x40, 0, 0x11);
    EXPECT_EQ(given.type, 1);
    EXPECT_EQ(given.size, 0x40);
    EXPECT_EQ(given.readAccess, 0);
    EXPECT_EQ(given.writeAccess, 0x11);

    // Checks that a size of 0xFFFF is kept whole.
    const CFileInfo wide(2, 0xFFFF, 0xFE, 0x01);
    EXPECT_EQ(wide.size, 0xFFFF);
}

// The default PIN record has zero lengths, 0xFF for both try counts and 0x10 as verify state; the
// PIN forget test compares a forgotten record with it.
TEST(Records, PinInfoDefaults) {
    const CPinInfo info;
    EXPECT_EQ(info.minLength, 0);
    EXPECT_EQ(info.maxLength, 0);
    EXPECT_EQ(info.triesLeft, 0xFF);
    EXPECT_EQ(info.triesMax, 0xFF);
    EXPECT_EQ(info.verifyState, 0x10);
}

// Every byte field and the path start empty, and pinRef starts at 0xFF, not zero.
TEST(Records, CryptoInfoDefaults) {
    const CCryptoInfo info;
    EXPECT_EQ(info.providerId, 0);
    EXPECT_EQ(info.keyLength, 0);
    EXPECT_EQ(info.pinRef, 0xFF);
    EXPECT_EQ(info.usage, 0);
    const bytes* fields[] = {&info.objectId,      &info.certificate,     &info.certModulus,
                             &info.publicExponent, &info.modulus,         &info.privateKey,
                             &info.privateExponent, &info.prime1,         &info.prime2,
                             &info.exponent1,      &info.exponent2,       &info.coefficient};
    for (const bytes* field : fields) EXPECT_TRUE(field->empty());
    EXPECT_TRUE(info.path.empty());
}

TEST(Records, CryptoProviderStartsWithoutKeySizes) {
    const CCryptoProvider provider;
    EXPECT_TRUE(provider.keySizes.empty());
}

// Changing the original after the copy leaves the copy's modulus and path as they were, so the
// vectors are copied by value; CCryptoProvider is checked the same way through assignment.
TEST(Records, CopiesAreIndependent) {
    CCryptoInfo original;
    original.providerId = 0x0102;
    original.modulus = {0xC1, 0xC2};
    original.path = {0x3F00, 0x1001};
    CCryptoInfo copy = original;
    original.modulus.push_back(0xC3);
    original.path.clear();
    EXPECT_EQ(copy.providerId, 0x0102);
    EXPECT_EQ(copy.modulus, (bytes{0xC1, 0xC2}));
    EXPECT_EQ(copy.path, (path{0x3F00, 0x1001}));

    CCryptoProvider provider;
    provider.providerId = 7;
    provider.keySizes = {128, 256};
    provider.usage = 3;
    CCryptoProvider assigned;
    assigned = provider;
    EXPECT_EQ(assigned.providerId, 7);
    EXPECT_EQ(assigned.keySizes, (std::vector<u16>{128, 256}));
    EXPECT_EQ(assigned.usage, 3);
}
