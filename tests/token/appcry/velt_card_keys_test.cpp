// Velt tokens with keys and certificates on the simulated card, in every place a plain token
// keeps them and in the object directory of a FIPS token: the containers the facet finds,
// and the decipher round trip through the card's security environment, under secure
// messaging on a FIPS token. Keys and certificates come from OpenSSL in the test; OpenSSL
// makes the cryptograms from the moduli that the library read.
#include <gtest/gtest.h>

#include "appcry/cry_velt.h"
#include "appcry/cry_velt4.h"
#include "appcry/cry_velt4fips.h"
#include "support/raised.h"
#include "support/rsa_test_keys.h"
#include "token/velt/velt_on_card.h"
#include "velt_key_files.h"

using namespace libapdu;
using namespace crytest;
using namespace testing_support;

namespace {

const bytes MESSAGE = hex("53 45 53 53 49 4F 4E 20 4B 45 59 00 01 02 03 04 05 06 07 08");

// A path from 3F00 as the card's set-up takes it, without 3F00.
path onCard(const path& p) { return path(p.begin() + 1, p.end()); }

u8 reference(u8 k) { return static_cast<u8>(2 * k + 3); }

struct Model {
    const char* card;
    bool velt4;
};

void PrintTo(const Model& m, std::ostream* os) { *os << m.card; }

class VeltKeyCard : public ::testing::TestWithParam<Model> {
protected:
    void SetUp() override {
        m_token = std::make_unique<velt_card::OnCard>(GetParam().card);
        if (GetParam().velt4) m_token->applet->init();
    }
    simcards::VeltApplet& card() { return *m_token->velt; }
    IAppCrypto& crypto() { return *m_token->applet->crypto(); }

    void put(const path& p, const bytes& content) { card().putFile(onCard(p), content); }
    // Key number k in a CAPI key file, with its size and a certificate of its container.
    void capiContainer(u16 keyFile, u8 k, u16 certificateFid, const std::string& id, int bits) {
        put(in(VELT_CAPI, {keyFile}), {k});
        put(in(VELT_CERTIFICATES, {certificateFid}),
            certificateFile(rsaTestKey(bits).certificate, trailerWithId(bytesOf(id))));
        card().putKey(reference(k), rsaTestKey(bits).privateKeyDer);
    }

    // Selects the container, deciphers a PKCS #1 cryptogram of the message made for its
    // certificate's key, and a raw block.
    void roundTrip(const path& container, int bits) {
        crypto().select(container);
        const CCryptoInfo info = crypto().info();
        EXPECT_EQ(info.certModulus, rsaTestKey(bits).modulus);
        const bytes& exponent = rsaTestKey(bits).publicExponent;
        const bytes cryptogram = testing_support::rsaEncryptPkcs1(info.certModulus, exponent, MESSAGE);
        EXPECT_EQ(testing_support::pkcs1Message(crypto().decrypt(cryptogram)), MESSAGE) << bits;
        bytes raw = info.certModulus;
        raw[0] = static_cast<u8>(raw[0] >> 1);
        EXPECT_EQ(crypto().decrypt(testing_support::rsaPublicRaw(info.certModulus, exponent, raw)), raw);
    }

    std::unique_ptr<velt_card::OnCard> m_token;
};

const Model PLAIN_MODELS[] = {{"Velt16", false}, {"Velt32", false}, {"Velt42", true}, {"Velt42b", true}};

INSTANTIATE_TEST_SUITE_P(Models, VeltKeyCard, ::testing::ValuesIn(PLAIN_MODELS),
                         [](const auto& info) { return std::string(info.param.card); });

}  // namespace

TEST_P(VeltKeyCard, ContainersOfEveryPlace) {
    put(in(VELT_RSA11, {0x1001}), sizeTable({0x0000, 0x4010, 0x4020, 0x4010}));
    put(in(VELT_CAPI, {0xECEC}), bytesOf("=A&1001=B&2001"));
    capiContainer(0x1001, 1, 0x0001, "A", 1024);
    capiContainer(0x2001, 2, 0x0002, "B", 2048);
    // The object-store key number 3 of container 05, and a certificate with nothing to pair.
    put(in(VELT_LKEYS, {0x0504}), objectStoreKeyFile(0x04));
    put(in(VELT_CERTIFICATES, {0x0003}), certificateFile(rsaTestKey(1024).certificate,
                                                         trailerWithId(hex("05"))));
    card().putKey(reference(3), rsaTestKey(1024).privateKeyDer);
    put(in(VELT_CERTIFICATES, {0x0004}), certificateFile(rsaTestKey(1020).certificate, {}));

    const std::vector<path> expected = {in(VELT_CAPI, {0x1001, 1}), in(VELT_CAPI, {0x2001, 2}),
                                        in(VELT_LKEYS, {0x0504, 3}), in(VELT_CERTIFICATES, {0x0004})};
    EXPECT_EQ(crypto().list(0), expected);
    EXPECT_NE(dynamic_cast<CCryVelt*>(&crypto()), nullptr);
    EXPECT_EQ(dynamic_cast<CCryVelt4*>(&crypto()) != nullptr, GetParam().velt4);

    m_token->login(simcards::VeltApplet::DEFAULT_USER_PIN);
    roundTrip(expected[0], 1024);
    roundTrip(expected[1], 2048);
    roundTrip(expected[2], 1024);

    // The lone certificate has no key to decipher with.
    crypto().select(expected[3]);
    bytes block = rsaTestKey(1020).modulus;
    block[0] = 0x01;
    EXPECT_EQ(raised([&] { crypto().decrypt(block); }), 0x6A82);
}

TEST_P(VeltKeyCard, TheCardWantsTheUserPin) {
    put(in(VELT_RSA11, {0x1001}), sizeTable({0x0000, 0x4010}));
    put(in(VELT_CAPI, {0xECEC}), bytesOf("=A&1001"));
    capiContainer(0x1001, 1, 0x0001, "A", 1024);
    crypto().select(in(VELT_CAPI, {0x1001, 1}));
    const bytes cryptogram = testing_support::rsaEncryptPkcs1(rsaTestKey(1024).modulus,
                                                              rsaTestKey(1024).publicExponent, MESSAGE);
    EXPECT_NE(raised([&] { crypto().decrypt(cryptogram); }), NO_ERROR);
    m_token->login(simcards::VeltApplet::DEFAULT_USER_PIN);
    EXPECT_EQ(testing_support::pkcs1Message(crypto().decrypt(cryptogram)), MESSAGE);
}

TEST_P(VeltKeyCard, AKeyTheCardDoesNotHoldLeavesTheEarlierContainer) {
    put(in(VELT_RSA11, {0x1001}), sizeTable({0x0000, 0x4010, 0x4010}));
    put(in(VELT_CAPI, {0xECEC}), bytesOf("=A&1001=B&1002"));
    capiContainer(0x1001, 1, 0x0001, "A", 1024);
    // Listed, but the card has no key under its reference.
    put(in(VELT_CAPI, {0x1002}), {2});
    m_token->login(simcards::VeltApplet::DEFAULT_USER_PIN);
    crypto().select(in(VELT_CAPI, {0x1001, 1}));
    EXPECT_NE(raised([&] { crypto().select(in(VELT_CAPI, {0x1002, 2})); }), NO_ERROR);
    EXPECT_EQ(crypto().info().path, in(VELT_CAPI, {0x1001, 1}));
}

// Certificates the library cannot read beside readable ones: an EC certificate as the only
// one of key C, a damaged RSA certificate with A's identifier beside A's own, an empty one of
// an identifier no key has. Each is left out; every key is listed and selected as before.
TEST_P(VeltKeyCard, ForeignCertificatesHideNoKey) {
    put(in(VELT_RSA11, {0x1001}), sizeTable({0x0000, 0x4010, 0x4020, 0x4010}));
    put(in(VELT_CAPI, {0xECEC}), bytesOf("=A&1001=B&2001=C&1003"));
    capiContainer(0x1001, 1, 0x0001, "A", 1024);
    capiContainer(0x2001, 2, 0x0002, "B", 2048);
    put(in(VELT_CAPI, {0x1003}), {3});
    card().putKey(reference(3), rsaTestKey(1024).privateKeyDer);
    put(in(VELT_CERTIFICATES, {0x0005}),
        certificateFile(ecTestCertificate(), trailerWithId(bytesOf("C"))));
    const bytes& whole = rsaTestKey(1024).certificate;
    put(in(VELT_CERTIFICATES, {0x0006}),
        certificateFile(bytes(whole.begin(), whole.begin() + 200), trailerWithId(bytesOf("A"))));
    put(in(VELT_CERTIFICATES, {0x0007}), certificateFile({}, trailerWithId(bytesOf("Z"))));

    const std::vector<path> expected = {in(VELT_CAPI, {0x1001, 1}), in(VELT_CAPI, {0x2001, 2}),
                                        in(VELT_CAPI, {0x1003, 3})};
    EXPECT_EQ(crypto().list(0), expected);
    m_token->login(simcards::VeltApplet::DEFAULT_USER_PIN);
    roundTrip(expected[0], 1024);
    roundTrip(expected[1], 2048);
    crypto().select(expected[2]);
    EXPECT_EQ(crypto().info().path, expected[2]);
    EXPECT_EQ(crypto().info().privateKey.size(), 128u);
    EXPECT_TRUE(crypto().info().certModulus.empty());
}

// A search that the transport breaks off is no answer about the token: the next list or
// select searches again.
TEST_P(VeltKeyCard, ASearchBrokenOffIsMadeAgain) {
    put(in(VELT_RSA11, {0x1001}), sizeTable({0x0000, 0x4010}));
    put(in(VELT_CAPI, {0xECEC}), bytesOf("=A&1001"));
    capiContainer(0x1001, 1, 0x0001, "A", 1024);
    simcards::SimulatedCard& sim = *m_token->card;
    sim.throwAt(sim.commandCount() + 3);
    EXPECT_THROW(crypto().list(0), simcards::TransportFailure);
    EXPECT_EQ(crypto().list(0), (std::vector<path>{in(VELT_CAPI, {0x1001, 1})}));
    m_token->login(simcards::VeltApplet::DEFAULT_USER_PIN);
    roundTrip(in(VELT_CAPI, {0x1001, 1}), 1024);
}

TEST(VeltFipsKeyCard, ObjectsDecipherUnderSecureMessaging) {
    velt_card::OnCard token("Velt42Fips");
    token.applet->init();
    simcards::VeltApplet& card = *token.velt;
    const struct {
        u16 certificate;
        u16 key;
        const char* id;
        int bits;
    } objects[] = {{0x1001, 0x3001, "01", 1024}, {0x1002, 0x3002, "02", 1020}};
    for (const auto& o : objects) {
        card.putFile(onCard(in(VELT_OBJECTS, {o.certificate, 0x0002})), rsaTestKey(o.bits).certificate);
        card.putFile(onCard(in(VELT_OBJECTS, {o.certificate, 0x0001})), fipsCertificateAttributes(hex(o.id)));
        card.putFile(onCard(in(VELT_OBJECTS, {o.key, 0x0001})), fipsKeyAttributes(hex(o.id)));
        card.putDirectoryKey(onCard(in(VELT_OBJECTS, {o.key})), rsaTestKey(o.bits).privateKeyDer);
    }
    IAppCrypto& crypto = *token.applet->crypto();
    ASSERT_NE(dynamic_cast<CCryVelt4Fips*>(&crypto), nullptr);
    EXPECT_EQ(crypto.list(0), (std::vector<path>{in(VELT_OBJECTS, {0x3001}), in(VELT_OBJECTS, {0x3002})}));

    token.login(simcards::VeltApplet::DEFAULT_USER_PIN);
    for (const auto& o : objects) {
        crypto.select(in(VELT_OBJECTS, {o.key}));
        const CCryptoInfo info = crypto.info();
        EXPECT_EQ(info.certModulus, rsaTestKey(o.bits).modulus);
        EXPECT_EQ(info.keyLength, 128);
        const std::size_t protectedBefore = card.secureMessaging().protectedCommands();
        const bytes cryptogram =
            testing_support::rsaEncryptPkcs1(info.certModulus, rsaTestKey(o.bits).publicExponent, MESSAGE);
        EXPECT_EQ(testing_support::pkcs1Message(crypto.decrypt(cryptogram)), MESSAGE) << o.bits;
        EXPECT_EQ(card.secureMessaging().protectedCommands(), protectedBefore + 1);
        EXPECT_EQ(card.secureMessaging().lastPlainCommand().ins, 0x2A);
    }
}

TEST(VeltFipsKeyCard, AnEcCertificateHidesNoKey) {
    velt_card::OnCard token("Velt42Fips");
    token.applet->init();
    simcards::VeltApplet& card = *token.velt;
    card.putFile(onCard(in(VELT_OBJECTS, {0x1001, 0x0002})), ecTestCertificate());
    card.putFile(onCard(in(VELT_OBJECTS, {0x1001, 0x0001})), fipsCertificateAttributes(hex("01")));
    card.putFile(onCard(in(VELT_OBJECTS, {0x1002, 0x0002})), rsaTestKey(1024).certificate);
    card.putFile(onCard(in(VELT_OBJECTS, {0x1002, 0x0001})), fipsCertificateAttributes(hex("02")));
    for (u16 key : {0x3001, 0x3002}) {
        card.putFile(onCard(in(VELT_OBJECTS, {key, 0x0001})), fipsKeyAttributes({static_cast<u8>(key & 0xFF)}));
        card.putDirectoryKey(onCard(in(VELT_OBJECTS, {key})), rsaTestKey(1024).privateKeyDer);
    }
    IAppCrypto& crypto = *token.applet->crypto();
    EXPECT_EQ(crypto.list(0), (std::vector<path>{in(VELT_OBJECTS, {0x3002}), in(VELT_OBJECTS, {0x3001})}));
    crypto.select(in(VELT_OBJECTS, {0x3001}));
    EXPECT_TRUE(crypto.info().certificate.empty());
    crypto.select(in(VELT_OBJECTS, {0x3002}));
    EXPECT_EQ(crypto.info().certModulus, rsaTestKey(1024).modulus);
}

TEST(VeltFipsKeyCard, WithoutALoginTheCardRefuses) {
    velt_card::OnCard token("Velt42Fips");
    token.applet->init();
    token.velt->putFile(onCard(in(VELT_OBJECTS, {0x1001, 0x0002})), rsaTestKey(1024).certificate);
    token.velt->putFile(onCard(in(VELT_OBJECTS, {0x3001, 0x0001})), fipsKeyAttributes({}));
    token.velt->putDirectoryKey(onCard(in(VELT_OBJECTS, {0x3001})), rsaTestKey(1024).privateKeyDer);
    IAppCrypto& crypto = *token.applet->crypto();
    crypto.select(in(VELT_OBJECTS, {0x3001}));
    bytes block = rsaTestKey(1024).modulus;
    block[0] = 0x01;
    EXPECT_NE(raised([&] { crypto.decrypt(block); }), NO_ERROR);
}

TEST_P(VeltKeyCard, TheListIsReadAgainAfterForgetCard) {
    put(in(VELT_RSA11, {0x1001}), sizeTable({0x0000, 0x4010, 0x4020}));
    put(in(VELT_CAPI, {0xECEC}), bytesOf("=A&1001"));
    capiContainer(0x1001, 1, 0x0001, "A", 1024);
    EXPECT_EQ(crypto().list(0), (std::vector<path>{in(VELT_CAPI, {0x1001, 1})}));
    // Another party adds a container.
    put(in(VELT_CAPI, {0xECEC}), bytesOf("=A&1001=B&2001"));
    capiContainer(0x2001, 2, 0x0002, "B", 2048);
    EXPECT_EQ(crypto().list(0).size(), 1u);
    m_token->applet->forgetCard();
    EXPECT_EQ(crypto().list(0), (std::vector<path>{in(VELT_CAPI, {0x1001, 1}),
                                                   in(VELT_CAPI, {0x2001, 2})}));
}

// Another applet on the card prepares the card's security environment for another key. The
// applet told to forget the card deciphers nothing (and sends nothing) until it selects its
// container again, which prepares its own key once more.
TEST_P(VeltKeyCard, NoDecipherAfterForgetCardUntilTheNextSelect) {
    put(in(VELT_RSA11, {0x1001}), sizeTable({0x0000, 0x4010, 0x4020}));
    put(in(VELT_CAPI, {0xECEC}), bytesOf("=A&1001=B&2001"));
    capiContainer(0x1001, 1, 0x0001, "A", 1024);
    capiContainer(0x2001, 2, 0x0002, "B", 2048);
    libapdu::CAppletVelt other(m_token->card.get());
    if (GetParam().velt4) other.init();
    m_token->login(simcards::VeltApplet::DEFAULT_USER_PIN);
    const path mine = in(VELT_CAPI, {0x1001, 1});
    crypto().select(mine);
    const bytes cryptogram = testing_support::rsaEncryptPkcs1(
        rsaTestKey(1024).modulus, rsaTestKey(1024).publicExponent, MESSAGE);

    other.crypto()->select(in(VELT_CAPI, {0x2001, 2}));
    m_token->applet->forgetCard();
    const std::size_t sent = m_token->card->commandCount();
    EXPECT_EQ(raised([&] { crypto().decrypt(cryptogram); }), 0x6281);
    EXPECT_EQ(m_token->card->commandCount(), sent);

    crypto().select(mine);
    EXPECT_EQ(testing_support::pkcs1Message(crypto().decrypt(cryptogram)), MESSAGE);
}
