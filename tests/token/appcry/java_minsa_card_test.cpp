// Java and Minsa tokens with key objects on their simulated cards, plain and FIPS: the
// containers that the facet finds, and the decipher round trip. The keys and certificates
// come from OpenSSL in the test; the test enciphers with the modulus that the library read
// from the certificate, the card deciphers with its private key, and the plain text comes
// back through the library (under secure messaging on a FIPS token).
#include <gtest/gtest.h>

#include "cards/applet_java_family.h"
#include "cards/card_factory.h"
#include "cards/simulated_card.h"
#include "support/borrowed_card.h"
#include "support/hex.h"
#include "support/raised.h"
#include "support/rsa_test_keys.h"

using namespace libapdu;
using namespace testing_support;

namespace {

struct KeyCard {
    const char* card;
    u16 appletId;
    bool java;
    bool fips;
    u8 decipherIns;
};

void PrintTo(const KeyCard& c, std::ostream* os) { *os << c.card; }

const KeyCard CARDS[] = {
    {"Java", 0x2001, true, false, 0x0C},
    {"JavaFips", 0x2001, true, true, 0x0C},
    {"Minsa", 0x2204, false, false, 0x19},
    {"MinsaFips", 0x2204, false, true, 0x19},
};

path objectPath(u16 fid) { return {0x3F00, 0x6666, 0x5000, 0x0220, fid}; }

bytes attributes(const bytes& id) {
    bytes out = hex("02 41 42 01 07");
    out.push_back(static_cast<u8>(id.size()));
    out.insert(out.end(), id.begin(), id.end());
    return out;
}

bytes keyAttributes(const bytes& id) {
    bytes out = hex("80 00 00 00 00 00");
    const bytes fields = attributes(id);
    out.insert(out.end(), fields.begin(), fields.end());
    return out;
}

class KeyObjectCard : public ::testing::TestWithParam<KeyCard> {
protected:
    void SetUp() override {
        m_card = simcards::makeCard(GetParam().card);
        // Pairs 3001/1001 (1024 bits) and 3002/1002 (2048 bits), a lone certificate whose
        // modulus has its top bit clear, a lone key.
        applet().addCertificateObject(0x1001, rsaTestKey(1024).certificate, attributes({0x01}));
        applet().addKeyObject(0x3001, rsaTestKey(1024).privateKeyDer, keyAttributes({0x01}));
        applet().addCertificateObject(0x1002, rsaTestKey(2048).certificate, attributes({0x02}));
        applet().addKeyObject(0x3002, rsaTestKey(2048).privateKeyDer, keyAttributes({0x02}));
        applet().addCertificateObject(0x1003, rsaTestKey(1020).certificate, attributes({0x03}));
        applet().addKeyObject(0x3003, rsaTestKey(1024).privateKeyDer, keyAttributes({0x04}));
        reopen();
    }

    void reopen() {
        m_token.reset();
        std::unique_ptr<ISender> sender(new BorrowedCard(*m_card));
        m_token = IToken::create(sender);
        m_token->selectApplet(GetParam().appletId);
    }

    simcards::JavaFamilyApplet& applet() { return *m_card->applet<simcards::JavaFamilyApplet>(); }
    IAppCrypto& crypto() { return *m_token->crypto(); }
    simcards::SimulatedCard& card() { return *m_card; }

    void login() {
        m_token->pin()->select(m_token->pin()->pathUser());
        const std::string pin = simcards::JavaFamilyApplet::DEFAULT_USER_PIN;
        m_token->pin()->login(bytes(pin.begin(), pin.end()));
    }

    // Deciphers with the selected key, which has no certificate paired with it: the Java
    // facet sends the block whatever it knows of the key, the Minsa facet wants a
    // certificate's modulus to hold the block to.
    void decipherWithoutACertificate() {
        const testing_support::RsaTestKey& key = rsaTestKey(1024);
        const bytes cryptogram =
            testing_support::rsaEncryptPkcs1(key.modulus, key.publicExponent, hex("AB CD"));
        if (GetParam().java) {
            EXPECT_EQ(testing_support::pkcs1Message(crypto().decrypt(cryptogram)), hex("AB CD"));
        } else {
            EXPECT_EQ(raised([&] { crypto().decrypt(cryptogram); }), 0x6281);
        }
    }

    // The public key as the library gives it: the modulus of the container's certificate,
    // and the exponent that the Java card hands out or else the certificate's.
    void publicKey(bytes& modulus, bytes& exponent) {
        const CCryptoInfo info = crypto().info();
        modulus = info.certModulus;
        exponent = GetParam().java ? info.publicExponent
                                   : testing_support::opensslCertificateExponent(info.certificate);
    }

    std::unique_ptr<simcards::SimulatedCard> m_card;
    std::unique_ptr<IToken> m_token;
};

INSTANTIATE_TEST_SUITE_P(Cards, KeyObjectCard, ::testing::ValuesIn(CARDS),
                         [](const auto& info) { return std::string(info.param.card); });

}  // namespace

TEST_P(KeyObjectCard, ContainersPairedByIdentifier) {
    EXPECT_EQ(crypto().list(0), (std::vector<path>{objectPath(0x3001), objectPath(0x3002),
                                                   objectPath(0x3003), objectPath(0x1003)}));
    struct Expected {
        u16 fid;
        u16 keyLength;
        int bits;  // of the certificate's key; 0 for none
        bool privateKey;
    } expected[] = {
        {0x3001, 128, 1024, true},
        {0x3002, 256, 2048, true},
        {0x3003, 128, 0, true},
        {0x1003, 128, 1020, false},
    };
    for (const Expected& e : expected) {
        crypto().select(objectPath(e.fid));
        const CCryptoInfo info = crypto().info();
        EXPECT_EQ(info.keyLength, e.keyLength) << e.fid;
        EXPECT_EQ(info.privateKey.size(), e.privateKey ? e.keyLength : 0u) << e.fid;
        EXPECT_EQ(info.certModulus, e.bits ? rsaTestKey(e.bits).modulus : bytes()) << e.fid;
        EXPECT_EQ(info.certificate, e.bits ? rsaTestKey(e.bits).certificate : bytes()) << e.fid;
        EXPECT_EQ(info.usage, GetParam().java && e.privateKey ? 2 : 3) << e.fid;
        const bool exponentRead = GetParam().java && e.privateKey;
        EXPECT_EQ(info.publicExponent, exponentRead ? hex("01 00 01") : bytes()) << e.fid;
    }
}

TEST_P(KeyObjectCard, SelectingAKeyCostsAFileSelectAndTheKeyCommands) {
    crypto().list(0);
    const std::size_t before = card().log().size();
    crypto().select(objectPath(0x3002));
    EXPECT_EQ(card().log().size() - before, GetParam().java ? 3u : 2u);
    crypto().select(objectPath(0x1003));
    EXPECT_EQ(card().log().size() - before, GetParam().java ? 3u : 2u);
}

TEST_P(KeyObjectCard, DecipherRoundTrip) {
    login();
    const bytes message = hex("53 45 53 53 49 4F 4E 20 4B 45 59 00 01 02 03 04 05 06 07 08");
    for (u16 fid : {0x3001, 0x3002}) {
        crypto().select(objectPath(fid));
        bytes modulus;
        bytes exponent;
        publicKey(modulus, exponent);
        ASSERT_FALSE(modulus.empty());
        ASSERT_EQ(exponent, hex("01 00 01"));

        const bytes cryptogram = testing_support::rsaEncryptPkcs1(modulus, exponent, message);
        const bytes block = crypto().decrypt(cryptogram);
        EXPECT_EQ(block.size(), modulus.size()) << fid;
        EXPECT_EQ(testing_support::pkcs1Message(block), message) << fid;

        // Raw RSA: any block below the modulus comes back as it went.
        bytes raw = modulus;
        raw[0] = static_cast<u8>(raw[0] >> 1);
        raw[raw.size() - 1] ^= 0x5A;
        EXPECT_EQ(crypto().decrypt(testing_support::rsaPublicRaw(modulus, exponent, raw)), raw) << fid;

        if (GetParam().fips) {
            // The card takes the decipher only under secure messaging.
            EXPECT_EQ(applet().secureMessaging().lastPlainCommand().ins, GetParam().decipherIns);
        }
    }
}

TEST_P(KeyObjectCard, TheCardWantsTheUserPin) {
    crypto().select(objectPath(0x3001));
    bytes modulus;
    bytes exponent;
    publicKey(modulus, exponent);
    const bytes cryptogram = testing_support::rsaEncryptPkcs1(modulus, exponent, hex("01 02 03"));
    EXPECT_NE(raised([&] { crypto().decrypt(cryptogram); }), NO_ERROR);
}

TEST_P(KeyObjectCard, ALoneKey) {
    login();
    crypto().select(objectPath(0x3003));
    decipherWithoutACertificate();
}

TEST_P(KeyObjectCard, TheListIsReadOncePerFacet) {
    EXPECT_EQ(crypto().list(0).size(), 4u);
    applet().addCertificateObject(0x1004, rsaTestKey(2048).certificate, attributes({0x05}));
    EXPECT_EQ(crypto().list(0).size(), 4u);
    EXPECT_EQ(raised([&] { crypto().select(objectPath(0x1004)); }), 0x6A82);
    reopen();
    EXPECT_EQ(crypto().list(0).size(), 5u);
    crypto().select(objectPath(0x1004));
    EXPECT_EQ(crypto().info().keyLength, 256);
}

// Certificates the library cannot read beside readable ones: an EC certificate with the
// identifier of a pair, an empty file with that of a lone key, a damaged RSA certificate with
// that of a key of its own. Each is left out: every key is listed and selected as before,
// the readable certificates still paired with theirs.
TEST_P(KeyObjectCard, ForeignCertificatesHideNoKey) {
    const bytes& whole = rsaTestKey(2048).certificate;
    applet().addCertificateObject(0x1005, ecTestCertificate(), attributes({0x01}));
    applet().addCertificateObject(0x1006, {}, attributes({0x04}));
    applet().addCertificateObject(0x1007, bytes(whole.begin(), whole.begin() + 200), attributes({0x07}));
    applet().addKeyObject(0x3007, rsaTestKey(1024).privateKeyDer, keyAttributes({0x07}));
    reopen();

    EXPECT_EQ(crypto().list(0), (std::vector<path>{objectPath(0x3001), objectPath(0x3002),
                                                   objectPath(0x3003), objectPath(0x3007),
                                                   objectPath(0x1003)}));
    login();
    struct Expected {
        u16 fid;
        u16 keyLength;
        int bits;  // of the paired certificate's key; 0 for none
    } expected[] = {{0x3001, 128, 1024}, {0x3002, 256, 2048}, {0x3003, 128, 0}, {0x3007, 128, 0}};
    for (const Expected& e : expected) {
        crypto().select(objectPath(e.fid));
        const CCryptoInfo info = crypto().info();
        EXPECT_EQ(info.path, objectPath(e.fid));
        EXPECT_EQ(info.keyLength, e.keyLength) << e.fid;
        EXPECT_EQ(info.privateKey.size(), e.keyLength) << e.fid;
        EXPECT_EQ(info.certificate, e.bits ? rsaTestKey(e.bits).certificate : bytes()) << e.fid;
    }
    for (u16 fid : {0x1005, 0x1006, 0x1007})
        EXPECT_EQ(raised([&] { crypto().select(objectPath(fid)); }), 0x6A82) << fid;

    // The key whose only certificate was damaged deciphers as a lone key does.
    crypto().select(objectPath(0x3007));
    decipherWithoutACertificate();
}

// A search that the transport breaks off is no answer about the token: the next list or
// select searches again and finds every container.
TEST_P(KeyObjectCard, ASearchBrokenOffIsMadeAgain) {
    for (bool listFirst : {true, false}) {
        reopen();
        card().throwAt(card().commandCount() + 3);
        if (listFirst) {
            EXPECT_THROW(crypto().list(0), simcards::TransportFailure);
        } else {
            EXPECT_THROW(crypto().select(objectPath(0x3001)), simcards::TransportFailure);
        }
        EXPECT_EQ(crypto().list(0).size(), 4u) << listFirst;
        crypto().select(objectPath(0x3002));
        EXPECT_EQ(crypto().info().keyLength, 256) << listFirst;
    }
}

TEST_P(KeyObjectCard, TheListIsReadAgainAfterForgetCard) {
    EXPECT_EQ(crypto().list(0).size(), 4u);
    applet().addCertificateObject(0x1004, rsaTestKey(2048).certificate, attributes({0x05}));
    const std::size_t sent = card().commandCount();
    m_token->forgetCard();
    EXPECT_EQ(card().commandCount(), sent);
    EXPECT_EQ(crypto().list(0).size(), 5u);
    crypto().select(objectPath(0x1004));
    EXPECT_EQ(crypto().info().keyLength, 256);
}

// Another token on the card selects another key object. The token told to forget the card
// deciphers nothing (and sends nothing) until it selects its key again: the card's selected
// key would be the other token's. Selected again, its own key deciphers.
TEST_P(KeyObjectCard, NoDecipherAfterForgetCardUntilTheNextSelect) {
    std::unique_ptr<ISender> sender(new BorrowedCard(*m_card));
    std::unique_ptr<IToken> other = IToken::create(sender);
    other->selectApplet(GetParam().appletId);
    login();
    crypto().select(objectPath(0x3001));
    bytes modulus;
    bytes exponent;
    publicKey(modulus, exponent);
    const bytes message = hex("AB CD");
    const bytes cryptogram = testing_support::rsaEncryptPkcs1(modulus, exponent, message);

    other->crypto()->select(objectPath(0x3002));
    m_token->forgetCard();
    const std::size_t sent = card().commandCount();
    EXPECT_EQ(raised([&] { crypto().decrypt(cryptogram); }), 0x6A82);
    EXPECT_EQ(card().commandCount(), sent);

    crypto().select(objectPath(0x3001));
    EXPECT_EQ(testing_support::pkcs1Message(crypto().decrypt(cryptogram)), message);
}

// The token's own file system selects a file between the key's select and the decipher, which
// takes the object the card has selected: the key object is selected again first, and the
// block is deciphered by the key the caller chose.
TEST_P(KeyObjectCard, TheKeySelectedAgainAfterTheFileSystemMovedTheCard) {
    login();
    crypto().select(objectPath(0x3001));
    bytes modulus;
    bytes exponent;
    publicKey(modulus, exponent);
    const bytes message = hex("AB CD");
    const bytes cryptogram = testing_support::rsaEncryptPkcs1(modulus, exponent, message);

    m_token->fs()->select({0x3F00, 0x6666, 0x5000, 0x0220, 0x3002});
    EXPECT_EQ(testing_support::pkcs1Message(crypto().decrypt(cryptogram)), message);
    // With nothing moved since, nothing is selected again.
    const std::size_t sent = card().log().size();
    crypto().decrypt(cryptogram);
    for (std::size_t i = sent; i < card().log().size(); ++i) {
        const bytes& command = card().log()[i].command;
        const bool select = command[1] == 0xA4 || (command[0] == 0x80 && command[1] == 0x03);
        EXPECT_FALSE(select) << toHex(command);
    }
}
