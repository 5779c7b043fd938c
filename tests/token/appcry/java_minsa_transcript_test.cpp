// The Java and Minsa key-object facets against the exact command bytes of both applets.
#include <gtest/gtest.h>

#include "java_family_script.h"
#include "support/hex.h"
#include "support/raised.h"
#include "support/rsa_test_keys.h"

using namespace libapdu;
using crytest::CardObject;
using crytest::CryFamily;
using crytest::CryScript;
using crytest::fieldsWithId;
using crytest::keyAttributes;
using crytest::objectPath;
using namespace testing_support;

namespace {

// Two-byte object identifier given to the key and paired certificate objects; selects expect it
// back as info.objectId.
const bytes ID = {0x11, 0x22};

// Card object at fid whose file 0x0001 holds key attributes carrying the identifier; header0 is
// the first attribute byte and defaults to 0x80.
CardObject keyObject(u16 fid, const bytes& id, u8 header0 = 0x80) {
    return {fid, {{0x0001, keyAttributes(header0, fieldsWithId(id))}}};
}

// Card object at fid whose file 0x0002 holds the certificate of the RSA test key of that size and
// whose file 0x0001 holds only the identifier fields.
CardObject certificateObject(u16 fid, const bytes& id, int bits) {
    return {fid, {{0x0002, rsaTestKey(bits).certificate}, {0x0001, fieldsWithId(id)}}};
}

// A block below the modulus of the test key of that size.
bytes blockBelow(int bits) {
    bytes block = rsaTestKey(bits).modulus;
    // Lowering the leading byte keeps the length but makes the block smaller than the modulus; for
    // example, a leading 0xB7 becomes 0xB6.
    block[0] = static_cast<u8>(block[0] - 1);
    return block;
}

// One family's applet over a transcript.
class CryTranscriptOf : public ::testing::Test {
protected:
    explicit CryTranscriptOf(const CryFamily& family) : m_family(family) {}

    void SetUp() override {
        // A fresh script for each test; it is built before the applet because the applet is handed
        // the script's sender.
        m_script = std::make_unique<CryScript>(m_family);
        m_applet = m_family.family->makeApplet(&m_script->sender());
    }

    // As a token opens the applet: the FIPS question first.
    void start(bool fips = false) {
        // The FIPS answer must be queued before init, which asks that question first; tests that
        // skip start run on an applet that was never initialised.
        m_script->fipsProbe(fips);
        m_applet->init();
    }

    const CryFamily& family() const { return m_family; }
    CryScript& script() { return *m_script; }
    IAppCrypto& crypto() { return *m_applet->crypto(); }
    // Only the Java family sets an exponent; Minsa leaves it null, and several expectations branch
    // on this.
    bool isJava() const { return m_family.exponent != nullptr; }
    // What the family's status-word facet makes of a status word.
    int codeOf(u16 sw) { return raised([&] { m_applet->error()->raiseSW(sw); }); }
    // Count of commands sent so far, including those sent by init.
    std::size_t sent() const { return m_script->sender().script()->sent.size(); }

    // Builds the expected decipher command: the family header, a three-byte extended Lc of n+4,
    // tag 10 FF with a two-byte length n, the data, and Le 04 00. For n = 0 this gives "00 00 04
    // 10 FF 00 00", as DecipherLengths spells out.
    std::string decipher(const bytes& data) const {
        const std::size_t n = data.size();
        bytes lengths = {0x00, static_cast<u8>((n + 4) >> 8), static_cast<u8>(n + 4), 0x10, 0xFF,
                         static_cast<u8>(n >> 8), static_cast<u8>(n)};
        return std::string(m_family.decipher) + " " + toHex(lengths) + " " + toHex(data) + " 04 00";
    }

private:
    const CryFamily m_family;
    std::unique_ptr<CryScript> m_script;
    std::unique_ptr<IApplet> m_applet;
};

// What both families do alike.
class CryTranscript : public CryTranscriptOf, public ::testing::WithParamInterface<CryFamily> {
protected:
    // Each instantiation supplies its family through GetParam before the base constructor copies
    // it.
    CryTranscript() : CryTranscriptOf(GetParam()) {}
};

// What only one of them does.
class JavaCryTranscript : public CryTranscriptOf {
protected:
    JavaCryTranscript() : CryTranscriptOf(crytest::JAVA_CRY) {}
};

class MinsaCryTranscript : public CryTranscriptOf {
protected:
    MinsaCryTranscript() : CryTranscriptOf(crytest::MINSA_CRY) {}
};

// Test instances are named after the family's name.
INSTANTIATE_TEST_SUITE_P(Families, CryTranscript,
                         ::testing::Values(crytest::JAVA_CRY, crytest::MINSA_CRY),
                         [](const auto& info) { return std::string(info.param.family->name); });

}  // namespace

TEST_P(CryTranscript, OneSearchServesEveryListAndSelect) {
    start();
    // Only the key object has files; the two empty objects are found by the search but never
    // listed.
    script().search({keyObject(0x3001, ID), {0x2001, {}}, {0x0005, {}}});
    const std::vector<path> expected = {objectPath(0x3001)};
    // All three list kinds return the same container, and the later lists send no second search.
    EXPECT_EQ(crypto().list(0), expected);
    EXPECT_EQ(crypto().list(1), expected);
    EXPECT_EQ(crypto().list(2), expected);
    const std::size_t searched = sent();

    // Key information whose fourth byte 04 yields a 256-byte key; the second select answers 00 and
    // gets 128.
    script().selectKey(0x3001, "1A 04 05 04 00 31 90 00");
    crypto().select(objectPath(0x3001));
    CCryptoInfo info = crypto().info();
    EXPECT_EQ(info.keyLength, 256);
    // The private key is reported as zero bytes of the key length.
    EXPECT_EQ(info.privateKey, bytes(256, 0));
    EXPECT_EQ(info.publicExponent, isJava() ? hex("01 00 01") : bytes());
    EXPECT_EQ(info.objectId, ID);
    EXPECT_EQ(info.usage, isJava() ? 2 : 3);
    EXPECT_EQ(info.pinRef, 0x11);
    EXPECT_EQ(info.path, objectPath(0x3001));
    // One select costs three commands on Java, which also reads the exponent, and two on Minsa.
    EXPECT_EQ(sent(), searched + (isJava() ? 3u : 2u));

    // Each select asks the card again.
    script().selectKey(0x3001, "1A 04 05 00 00 31 90 00");
    crypto().select(objectPath(0x3001));
    info = crypto().info();
    EXPECT_EQ(info.keyLength, 128);
    EXPECT_EQ(info.privateKey, bytes(128, 0));
}

TEST_P(CryTranscript, PathsThatNameNoContainer) {
    start();
    script().search({keyObject(0x3001, ID)});
    // An empty path, an unlisted fid and a bare fid that is not an object path are all refused
    // with 0x6A82.
    EXPECT_EQ(raised([&] { crypto().select({}); }), 0x6A82);
    EXPECT_EQ(raised([&] { crypto().select(objectPath(0x3002)); }), 0x6A82);
    EXPECT_EQ(raised([&] { crypto().select({0x3001}); }), 0x6A82);
    const CCryptoInfo info = crypto().info();
    // After only failed selects, info keeps its defaults: provider 0, pin reference 0xFF and an
    // empty path.
    EXPECT_EQ(info.providerId, 0);
    EXPECT_EQ(info.pinRef, 0xFF);
    EXPECT_TRUE(info.path.empty());
}

TEST_P(CryTranscript, KeyInformationAnswers) {
    start();
    script().search({keyObject(0x3001, ID)});
    // Listing first creates the container, so failed selects still leave it with a path and a zero
    // key length.
    crypto().list(0);
    struct Case {
        std::string answer;
        int code;
        u16 keyLength;
    } cases[] = {
        {"1A 04 05 04 00 31 90 00", NO_ERROR, 256},
        {"1A 04 05 FC 00 31 90 00", NO_ERROR, 256},
        {"1A 04 05 FB 00 31 90 00", NO_ERROR, 128},
        {"00 00 05 00 00 90 00", NO_ERROR, 128},
        {"1A 04 05 04 90 00", 0x6281, 0},
        {"90 00", 0x6281, 0},
        {"1A 04 06 04 00 31 90 00", 0x6283, 0},
        {"6A 88", codeOf(0x6A88), 0},
    };
    for (const Case& c : cases) {
        // An exponent answer is scripted only where the key information succeeds, because a failed
        // read sends nothing more.
        script().selectKey(0x3001, c.answer, c.code == NO_ERROR ? "28 01 03 90 00" : "");
        EXPECT_EQ(raised([&] { crypto().select(objectPath(0x3001)); }), c.code) << c.answer;
        // After a failure the container stays as it was listed.
        EXPECT_EQ(crypto().info().keyLength, c.keyLength) << c.answer;
        EXPECT_EQ(crypto().info().privateKey.size(), c.keyLength) << c.answer;
        EXPECT_EQ(crypto().info().path, objectPath(0x3001)) << c.answer;
    }
}

// The Minsa facet reads no exponent.
TEST_F(JavaCryTranscript, ExponentAnswers) {
    start();
    script().search({keyObject(0x3001, ID)});
    crypto().list(0);
    // A modulus under tag 27 with the long-form length FF 01 00 (256 bytes), which the exponent
    // read must step over.
    const std::string modulus = "27 FF 01 00 " + toHex(bytes(256, 0xC5));
    struct Case {
        std::string answer;
        int code;
        bytes exponent;
    } cases[] = {
        {"27 03 AA BB CC 28 01 03 90 00", NO_ERROR, hex("03")},
        {modulus + " 28 03 01 00 01 90 00", NO_ERROR, hex("01 00 01")},
        {"28 00 28 01 03 90 00", NO_ERROR, {}},
        {"27 01 AA 90 00", 0x6281, {}},
        {"00 28 01 03 90 00", 0x6281, {}},
        {"28 04 01 00 01 90 00", 0x6281, {}},
        {"69 82", codeOf(0x6982), {}},
    };
    for (const Case& c : cases) {
        // The same key information each time, so only the exponent answer changes the outcome.
        script().selectKey(0x3001, "1A 04 05 04 00 31 90 00", c.answer);
        EXPECT_EQ(raised([&] { crypto().select(objectPath(0x3001)); }), c.code) << c.answer;
        EXPECT_EQ(crypto().info().publicExponent, c.exponent) << c.answer;
        // The key length is read before the exponent.
        EXPECT_EQ(crypto().info().keyLength, 256) << c.answer;
    }
}

TEST_P(CryTranscript, CertificateContainersAreSelectedWithoutTheCard) {
    start();
    // The first certificate shares ID with key 0x3001 and pairs with it; the certificate with
    // identifier 33 has no key and becomes its own container.
    script().search({certificateObject(0x1001, ID, 1024), keyObject(0x3001, ID),
                     certificateObject(0x1002, hex("33"), 2048)});
    EXPECT_EQ(crypto().list(0), (std::vector<path>{objectPath(0x3001), objectPath(0x1002)}));
    crypto().select(objectPath(0x1002));
    const CCryptoInfo info = crypto().info();
    EXPECT_EQ(info.certificate, rsaTestKey(2048).certificate);
    EXPECT_EQ(info.certModulus, rsaTestKey(2048).modulus);
    // The 256 comes from the 2048-bit certificate modulus, because the card is not asked.
    EXPECT_EQ(info.keyLength, 256);
    EXPECT_EQ(info.pinRef, 0);
    EXPECT_TRUE(info.privateKey.empty());
    // The certificate object's own path names nothing: its certificate went into the pair.
    EXPECT_EQ(raised([&] { crypto().select(objectPath(0x1001)); }), 0x6A82);
}

TEST_P(CryTranscript, DecipherCommandAndAnswers) {
    start();
    // The block-checking family needs a selected container with a 1024-bit certificate before it
    // will send a decipher.
    if (family().checksBlock) {
        script().search({certificateObject(0x1001, ID, 1024), keyObject(0x3001, ID)});
        script().selectKey(0x3001, "1A 04 05 00 00 31 90 00");
        crypto().select(objectPath(0x3001));
    }
    const bytes block = blockBelow(1024);
    const bytes plain = bytes(128, 0x5A);
    struct Case {
        std::string answer;
        int code;
        bytes result;
    } cases[] = {
        {"10 FF 00 80 " + toHex(plain) + " 90 00", NO_ERROR, plain},
        {"10 81 " + toHex(bytes(0x81, 0x5A)) + " 90 00", NO_ERROR, bytes(0x81, 0x5A)},
        {"27 01 AA 10 02 BE EF 90 00", NO_ERROR, hex("BE EF")},
        {"10 00 90 00", NO_ERROR, {}},
        {"27 01 AA 90 00", 0x6281, {}},
        {"10 05 AA 90 00", 0x6281, {}},
        {"90 00", 0x6281, {}},
        {"6A 80", codeOf(0x6A80), {}},
    };
    for (const Case& c : cases) {
        script().expect(decipher(block), c.answer);
        bytes result;
        EXPECT_EQ(raised([&] { result = crypto().decrypt(block); }), c.code) << c.answer;
        EXPECT_EQ(result, c.result) << c.answer;
    }
}

// The Minsa facet first holds the block to the selected certificate (TheBlockIsCheckedFirst).
TEST_F(JavaCryTranscript, DecipherLengths) {
    start();
    // The empty block: Lc 4 covers only the tag and its zero length.
    script().expect("80 0C 03 31 00 00 04 10 FF 00 00 04 00", "10 00 90 00");
    EXPECT_TRUE(crypto().decrypt({}).empty());

    // 0xFFFF - 4 bytes of data makes n+4 exactly 0xFFFF, the largest value the two-byte Lc field
    // holds.
    const bytes longest(0xFFFF - 4, 0x42);
    script().expect(decipher(longest), "10 00 90 00");
    crypto().decrypt(longest);
    EXPECT_EQ(sent(), 4u);
    // Byte 5 of the last command is the high byte of Lc, 0xFF for 0xFFFF.
    EXPECT_EQ(script().sender().script()->sent.back()[5], 0xFF);
    // One byte more makes n+4 0x10000, which does not fit; 0x6B00 is raised and no command goes
    // out.
    EXPECT_EQ(raised([&] { crypto().decrypt(bytes(0xFFFF - 3, 0x42)); }), 0x6B00);
    EXPECT_EQ(sent(), 4u);
}

// The information facet answers the FIPS question at the moment of the decipher; when it did
// not know yet, it reads its flag file right before the command goes out. (The Minsa facet
// checks the block against a selected certificate before that.)
TEST_F(JavaCryTranscript, FipsDecidesTheWayOfTheDecipher) {
    // No start: the FIPS answer is read during the decrypt, before the decipher command.
    script().fipsProbe(false);
    script().expect("80 0C 03 31 00 00 04 10 FF 00 00 04 00", "10 01 77 90 00");
    EXPECT_EQ(crypto().decrypt({}), hex("77"));
}

TEST_F(JavaCryTranscript, AFipsTokenDeciphersUnderSecureMessaging) {
    start(true);
    // Secure messaging asks for the card's challenge, then finds no session keys.
    script().expect("80 17 01 00 08", "01 02 03 04 05 06 07 08 90 00");
    EXPECT_EQ(raised([&] { crypto().decrypt({}); }), 0x6900);
}

// The Java facet sends any block (DecipherLengths).
TEST_F(MinsaCryTranscript, TheBlockIsCheckedFirst) {
    // Nothing selected: no modulus to hold the block to.
    EXPECT_EQ(raised([&] { crypto().decrypt(blockBelow(1024)); }), 0x6281);
    // The refusal comes before any command is sent.
    EXPECT_EQ(sent(), 0u);

    start();
    script().search({certificateObject(0x1001, ID, 1024), keyObject(0x3001, ID),
                     certificateObject(0x1002, hex("33"), 2048)});
    // The 2048-bit certificate has no key: a block below its modulus passes the check but finds no
    // key (0x6A82). A block equal to the modulus, a shorter 1024-bit block or an empty block fails
    // the check (0x6281).
    crypto().select(objectPath(0x1002));
    EXPECT_EQ(raised([&] { crypto().decrypt(blockBelow(2048)); }), 0x6A82);
    EXPECT_EQ(raised([&] { crypto().decrypt(rsaTestKey(2048).modulus); }), 0x6281);
    EXPECT_EQ(raised([&] { crypto().decrypt(blockBelow(1024)); }), 0x6281);
    EXPECT_EQ(raised([&] { crypto().decrypt({}); }), 0x6281);
}

// A certificate the library cannot read (here a DER structure without an RSA key) is left
// out; the key of its identifier stands alone and is selected as any other.
TEST_P(CryTranscript, AForeignCertificateLeavesItsKeyAlone) {
    start();
    CardObject foreign = certificateObject(0x1001, ID, 1024);
    // The replacement certificate is a DER structure without an RSA key, so the library cannot
    // read it.
    foreign.files[0x0002] = hex("30 03 02 01 01");
    script().search({foreign, keyObject(0x3001, ID), certificateObject(0x1002, hex("33"), 2048)});
    EXPECT_EQ(crypto().list(0), (std::vector<path>{objectPath(0x3001), objectPath(0x1002)}));
    const std::size_t searched = sent();

    script().selectKey(0x3001, "1A 04 05 00 00 31 90 00");
    crypto().select(objectPath(0x3001));
    const CCryptoInfo info = crypto().info();
    EXPECT_EQ(info.keyLength, 128);
    EXPECT_TRUE(info.certificate.empty());
    EXPECT_EQ(raised([&] { crypto().select(objectPath(0x1001)); }), 0x6A82);
    // The key alone costs the same commands as any select.
    EXPECT_EQ(sent(), searched + (isJava() ? 3u : 2u));
}

TEST_P(CryTranscript, ATokenWithoutObjects) {
    start();
    // Two searches of the object directory are scripted, one for the list and one for the select,
    // since nothing is found.
    script().selectMissing({0x3F00, 0x6666, 0x5000, 0x0220});
    script().selectMissing({0x3F00, 0x6666, 0x5000, 0x0220});
    EXPECT_TRUE(crypto().list(0).empty());
    EXPECT_EQ(raised([&] { crypto().select(objectPath(0x3001)); }), 0x6A82);
}

TEST_P(CryTranscript, ProviderAndOperationsTheFamilyLacks) {
    // Works without start and without the card; only provider 0x1001 is known.
    const CCryptoProvider provider = crypto().provider(0x1001);
    EXPECT_EQ(provider.providerId, 0x1001);
    EXPECT_EQ(provider.keySizes, (std::vector<u16>{128, 256}));
    EXPECT_EQ(provider.usage, 3);
    EXPECT_EQ(raised([&] { crypto().provider(0x1002); }), 0xFACE);
    EXPECT_EQ(raised([&] { crypto().provider(0); }), 0xFACE);

    const u8 one = 1;
    const bytes data(32, 0x01);
    const std::function<void()> lacking[] = {
        [&] { crypto().encrypt(data); },
        [&] { crypto().create(1, CCryptoInfo()); },
        [&] { crypto().remove(); },
        [&] { crypto().genKeyPair(one, false); },
        [&] { crypto().removeKeyPair(one, 3); },
        [&] { crypto().getPublicKey(one, one); },
        [&] { crypto().getListCryptObjects(one, one); },
        [&] { crypto().startHash(one); },
        [&] { crypto().continueHash(data); },
        [&] { crypto().finishHash(); },
        [&] { crypto().signUseHashData(one, {}, data); },
        [&] { crypto().genAgreementKey(bytes(64, 1), bytes(8, 1), one, one, false); },
    };
    // Every operation the family lacks raises 0xFACE.
    for (const auto& call : lacking) EXPECT_EQ(raised(call), 0xFACE);
    // None of them sends a command.
    EXPECT_EQ(sent(), 0u);
}
