// What every key-object facet shares: the RSA block check, the certificate's modulus read
// from certificates that OpenSSL makes here and from hand-built DER, the value records, and
// the way through the applet to the sibling facets.
#include <gtest/gtest.h>

#include <algorithm>

#include "appcry/cry_common.h"
#include "support/hex.h"
#include "support/memory_facets.h"
#include "support/raised.h"
#include "support/rsa_test_keys.h"

using namespace libapdu;
using namespace testing_support;

namespace {

// One DER element with a definite length in its shortest form.
bytes der(u8 tag, const bytes& value) {
    bytes out{tag};
    const std::size_t n = value.size();
    if (n < 0x80) {
        out.push_back(static_cast<u8>(n));
    } else if (n <= 0xFF) {
        out.push_back(0x81);
        out.push_back(static_cast<u8>(n));
    } else {
        out.push_back(0x82);
        out.push_back(static_cast<u8>(n >> 8));
        out.push_back(static_cast<u8>(n));
    }
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

bytes cat(std::initializer_list<bytes> parts) { return testing_support::join(parts); }

// A certificate's skeleton: version, serial, then `sequences` SEQUENCEs before the key
// information, which holds `key` as its bit string's content.
bytes skeleton(std::size_t sequences, const bytes& keyInformation) {
    bytes toBeSigned = cat({der(0xA0, der(0x02, {0x02})), der(0x02, {0x05})});
    for (std::size_t i = 0; i < sequences; ++i) toBeSigned = cat({toBeSigned, der(0x30, {0x05, 0x00})});
    toBeSigned = cat({toBeSigned, keyInformation});
    return der(0x30, cat({der(0x30, toBeSigned), der(0x30, {0x05, 0x00}), der(0x03, {0x00, 0xAB})}));
}

bytes keyInformation(const bytes& modulusValue) {
    const bytes rsaKey = der(0x30, cat({der(0x02, modulusValue), der(0x02, {0x01, 0x00, 0x01})}));
    bytes bitString{0x00};
    bitString.insert(bitString.end(), rsaKey.begin(), rsaKey.end());
    return der(0x30, cat({der(0x30, {0x06, 0x00}), der(0x03, bitString)}));
}

// Offset of the modulus INTEGER's value inside a DER certificate of the given modulus.
std::size_t modulusValueAt(const bytes& certificate, const bytes& modulus) {
    const auto at = std::search(certificate.begin(), certificate.end(), modulus.begin(), modulus.end());
    return static_cast<std::size_t>(at - certificate.begin());
}

}  // namespace

TEST(RsaBlock, SameLengthAndBelowTheModulus) {
    struct Case {
        const char* modulus;
        const char* data;
        bool valid;
    } cases[] = {
        {"00 FF", "00 FE", true},  {"00 FF", "00 FF", false}, {"00 FF", "FE", false},
        {"", "", false},           {"00 FF", "00 00 FE", false}, {"80 00", "7F FF", true},
        {"80 00", "80 01", false}, {"C1 02 03", "C1 02 02", true}, {"C1 02 03", "00", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isValidDataForRSA(hex(c.modulus), hex(c.data)), c.valid)
            << c.modulus << " / " << c.data;
}

TEST(CertificateModulus, OpenSslCertificatesGiveTheirModulus) {
    struct Case {
        int bits;
        std::size_t length;
    } cases[] = {{1024, 128}, {2048, 256}};
    for (const Case& c : cases) {
        const testing_support::RsaTestKey& key = rsaTestKey(c.bits);
        const bytes modulus = extractPublicKeyFromCert(key.certificate);
        EXPECT_EQ(modulus.size(), c.length) << c.bits;
        EXPECT_EQ(modulus, key.modulus) << c.bits;
        EXPECT_EQ(modulus, testing_support::opensslCertificateModulus(key.certificate)) << c.bits;
        // The DER INTEGER carries a 00 in front of the top bit.
        const std::size_t at = modulusValueAt(key.certificate, key.modulus);
        ASSERT_GT(at, 0u);
        EXPECT_EQ(key.certificate[at - 1], 0x00);
    }
}

// A modulus whose top bit is clear has no 00 in front: none of its bytes may go.
TEST(CertificateModulus, ModulusWithoutTheLeadingZeroKeepsEveryByte) {
    const testing_support::RsaTestKey& key = rsaTestKey(1020);
    ASSERT_EQ(key.modulus.size(), 128u);
    ASSERT_LT(key.modulus[0], 0x80);
    const std::size_t at = modulusValueAt(key.certificate, key.modulus);
    ASSERT_GE(at, 3u);
    EXPECT_EQ(bytes(key.certificate.begin() + static_cast<std::ptrdiff_t>(at - 3),
                    key.certificate.begin() + static_cast<std::ptrdiff_t>(at)),
              hex("02 81 80"))
        << "the INTEGER holds the 128 bytes alone";
    const bytes modulus = extractPublicKeyFromCert(key.certificate);
    EXPECT_EQ(modulus, key.modulus);
    EXPECT_EQ(modulus, testing_support::opensslCertificateModulus(key.certificate));
}

TEST(CertificateModulus, TruncatedCertificatesAreRefused) {
    const bytes& certificate = rsaTestKey(1024).certificate;
    const std::size_t at = modulusValueAt(certificate, rsaTestKey(1024).modulus);
    const std::size_t cuts[] = {0, 1, 2, 3, 4, 10, 50, at - 2, at, at + 64, certificate.size() / 2,
                                certificate.size() - 40, certificate.size() - 1};
    for (std::size_t cut : cuts) {
        const bytes truncated(certificate.begin(), certificate.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_EQ(raised([&] { extractPublicKeyFromCert(truncated); }), 0x6281) << cut;
    }
    for (std::size_t cut = 0; cut < certificate.size(); cut += 7) {
        const bytes truncated(certificate.begin(), certificate.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_EQ(raised([&] { extractPublicKeyFromCert(truncated); }), 0x6281) << cut;
    }
}

TEST(CertificateModulus, HandBuiltShapes) {
    // The fifth SEQUENCE of the to-be-signed part holds the key, whatever came before.
    EXPECT_EQ(extractPublicKeyFromCert(skeleton(4, keyInformation(hex("00 C1 02")))), hex("C1 02"));
    EXPECT_EQ(extractPublicKeyFromCert(skeleton(4, keyInformation(hex("7F 01")))), hex("7F 01"));
    EXPECT_EQ(extractPublicKeyFromCert(skeleton(4, keyInformation(hex("80")))), hex("80"));
    // Zero bytes an encoder padded with are no part of the number either; a modulus of zero
    // keeps one byte.
    const struct {
        const char* integer;
        const char* modulus;
    } padded[] = {
        {"00 7F 01", "7F 01"},
        {"00 00 C1 02", "C1 02"},
        {"00 00 00 01", "01"},
        {"00 00", "00"},
        {"00", "00"},
    };
    for (const auto& p : padded)
        EXPECT_EQ(extractPublicKeyFromCert(skeleton(4, keyInformation(hex(p.integer)))), hex(p.modulus))
            << p.integer;

    struct Refused {
        const char* what;
        bytes certificate;
    } refused[] = {
        {"four SEQUENCEs only", skeleton(3, keyInformation(hex("00 C1 02")))},
        {"no bit string", skeleton(4, der(0x30, der(0x30, {0x06, 0x00})))},
        {"an empty bit string", skeleton(4, der(0x30, der(0x03, {})))},
        {"a bit string that holds no SEQUENCE", skeleton(4, der(0x30, der(0x03, {0x00, 0x02, 0x01, 0x05})))},
        {"an empty modulus", skeleton(4, keyInformation({}))},
        {"nothing at all", {}},
        {"a length past the end", hex("30 84 7F FF FF FF 30 00")},
        {"not DER", hex("FF FF FF FF")},
    };
    for (const Refused& r : refused)
        EXPECT_EQ(raised([&] { extractPublicKeyFromCert(r.certificate); }), 0x6281) << r.what;
}

TEST(CryptoRecords, SelfAssignmentKeepsEveryField) {
    CCryptoInfo info;
    info.providerId = 0x1001;
    info.keyLength = 128;
    info.pinRef = 0x11;
    info.objectId = {0x11, 0x22};
    info.certificate = {0x30, 0x00};
    info.privateKey.assign(128, 0);
    info.usage = 3;
    info.path = {0x3F00, 0x6666};
    CCryptoInfo& same = info;
    info = same;
    EXPECT_EQ(info.providerId, 0x1001);
    EXPECT_EQ(info.keyLength, 128);
    EXPECT_EQ(info.pinRef, 0x11);
    EXPECT_EQ(info.objectId, (bytes{0x11, 0x22}));
    EXPECT_EQ(info.certificate, (bytes{0x30, 0x00}));
    EXPECT_EQ(info.privateKey, bytes(128, 0));
    EXPECT_EQ(info.usage, 3);
    EXPECT_EQ(info.path, (path{0x3F00, 0x6666}));
}

namespace {

class ProbeFacet : public CCryCommon {
public:
    explicit ProbeFacet(IApplet* applet) : CCryCommon(applet) {}
    using CCryCommon::isFips;
    using CCryCommon::pinUser;
};

class FipsInfo : public IAppInfo {
public:
    explicit FipsInfo(bool fips) : m_fips(fips) {}
    bool isFips() override { return m_fips; }

private:
    bool m_fips;
};

// An applet whose facets the test replaces after the key-object facet was made, as an
// applet may at any time.
class ChangingApplet : public testing_support::MemoryApplet {
public:
    ChangingApplet() { m_crypto.reset(new ProbeFacet(this)); }
    ProbeFacet& facet() { return dynamic_cast<ProbeFacet&>(*crypto()); }
    void replacePin(const path& user) {
        auto* pin = new testing_support::MemoryPin;
        pin->setUserPath(user);
        m_pin.reset(pin);
    }
    void replaceInfo(bool fips) { m_info.reset(new FipsInfo(fips)); }
};

}  // namespace

// Siblings are looked up at each call: the facets the applet held when the key-object facet
// was made are gone, and nothing of them is used.
TEST(CryCommon, ReachesTheSiblingsTheAppletHoldsNow) {
    ChangingApplet applet;
    EXPECT_EQ(applet.facet().pinUser(), 0x02);
    applet.replacePin({0x3F00, 0x6666, 0x0131});
    EXPECT_EQ(applet.facet().pinUser(), 0x31);
    applet.replacePin({});
    EXPECT_EQ(raised([&] { applet.facet().pinUser(); }), 0x6B00);

    EXPECT_EQ(raised([&] { applet.facet().isFips(); }), 0xFACE);
    applet.replaceInfo(true);
    EXPECT_TRUE(applet.facet().isFips());
    applet.replaceInfo(false);
    EXPECT_FALSE(applet.facet().isFips());
}
