// The keys of the Java and Minsa PIN facets against OpenSSL as the oracle: PKCS#12 key
// generation with SHA-1, 999 iterations and the diversifiers 0 to 4 over the card's salt,
// and the MD5-based key of the Java administrator PIN.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pkcs12.h>

#include "apppin/pin_java.h"
#include "apppin/pin_minsa.h"
#include "cards/applet_java_keys.h"
#include "crypto_sm.h"
#include "support/java_family_bytes.h"
#include "java_test_support.h"
#include "support/hex.h"
#include "support/raised.h"

using namespace libapdu;
using javatest::FamilyBytes;
using namespace testing_support;

namespace {

const bytes SALT = hex("5A 17 C0 FF EE 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E");

// OpenSSL's own route for an ASCII PIN: its BMPString conversion, then PKCS#12 key generation.
bytes opensslKey(const std::string& pin, int id) {
    unsigned char* password = nullptr;
    int passwordLength = 0;
    if (!OPENSSL_asc2uni(pin.c_str(), static_cast<int>(pin.size()), &password, &passwordLength))
        throw std::runtime_error("no BMPString");
    bytes salt = SALT;
    bytes key(24);
    const int done = PKCS12_key_gen_uni(password, passwordLength, salt.data(),
                                        static_cast<int>(salt.size()), id, 999, 24, key.data(),
                                        EVP_sha1());
    OPENSSL_free(password);
    if (done != 1) throw std::runtime_error("PKCS#12 key generation failed");
    return key;
}

class KeyDerivation : public ::testing::TestWithParam<FamilyBytes> {};

INSTANTIATE_TEST_SUITE_P(Families, KeyDerivation,
                         ::testing::Values(javatest::JAVA_BYTES, javatest::MINSA_BYTES),
                         [](const auto& info) { return std::string(info.param.name); });

template <typename Call>
void onFacet(IApplet& applet, Call call) {
    if (auto* java = dynamic_cast<CPinJava*>(applet.pin())) call(*java);
    if (auto* minsa = dynamic_cast<CPinMinsa*>(applet.pin())) call(*minsa);
}

}  // namespace

TEST_P(KeyDerivation, FiveSlotsFromThePinAndTheCardsSalt) {
    // Empty, short, long; 40 bytes go to the derivation like 4 do.
    for (const std::string& pin : {std::string(), std::string("1234"), std::string(40, '7')}) {
        SCOPED_TRACE(pin.size());
        ScriptedSender sender;
        javatest::expectSalt(sender, GetParam(), SALT);
        auto applet = GetParam().makeApplet(&sender);
        onFacet(*applet, [&](auto& facet) { facet.keyGen(bytesOf(pin)); });
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(applet->pack()->keyGet(static_cast<std::size_t>(i)), opensslKey(pin, i)) << i;
        }
        EXPECT_EQ(raised([&] { applet->pack()->keyGet(5); }), 0x6900);
    }
}

TEST_P(KeyDerivation, PinBytesBeyondAsciiAreWidenedOneByOne) {
    // UTF-8 "é1": each byte becomes 00 b in the password, whatever character it is part of.
    const bytes pin = hex("C3 A9 31");
    ScriptedSender sender;
    javatest::expectSalt(sender, GetParam(), SALT);
    auto applet = GetParam().makeApplet(&sender);
    onFacet(*applet, [&](auto& facet) { facet.keyGen(pin); });
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(applet->pack()->keyGet(static_cast<std::size_t>(i)),
                  simcards::javaCardKey(pin, SALT, i));
}

TEST_P(KeyDerivation, ASaltThatCannotBeReadLeavesTheSlotsEmpty) {
    ScriptedSender sender;
    sender.expect(std::string(GetParam().selectPath) + " 06 66 66 50 00 00 0F 00",
                  javatest::fileAnswer("00 13"));
    auto applet = GetParam().makeApplet(&sender);
    applet->pack()->keySet(3, bytes(24, 0x33));
    onFacet(*applet, [&](auto& facet) {
        EXPECT_EQ(raised([&] { facet.keyGen(bytesOf("1234")); }), 0x6282);
    });
    EXPECT_EQ(raised([&] { applet->pack()->keyGet(3); }), 0x6900);
}

TEST(JavaAdminKey, Md5OfThePinAloneSevenBitsAByte) {
    // The administrator's key against OpenSSL's MD5, and its parity bits left clear.
    for (const std::string& pin : {std::string("87654321"), std::string(), std::string(64, 'x')}) {
        bytes key(24, 0xEE);
        crypto_halvik_md5_24(reinterpret_cast<const u8*>(pin.data()), pin.size(), nullptr, 0,
                             key.data(), key.size());
        EXPECT_EQ(key, simcards::javaCardAdminKey(bytesOf(pin)));
        for (u8 b : key) EXPECT_EQ(b & 0x80, 0);
    }
}
