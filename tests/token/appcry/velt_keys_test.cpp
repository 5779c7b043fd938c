// The Velt key-object facets over in-memory files: the container list, the key references
// of the security environment, the decipher commands of both lengths and what a card error
// leaves behind.
#include <gtest/gtest.h>

#include "appcry/cry_velt.h"
#include "appcry/cry_velt4.h"
#include "appcry/cry_velt4fips.h"
#include "key_applet.h"
#include "support/raised.h"
#include "support/rsa_test_keys.h"
#include "velt_key_files.h"

using namespace libapdu;
using namespace crytest;
using namespace testing_support;

namespace {

// A modulus of n bytes whose top bit is set.
bytes modulusOf(std::size_t n) {
    // n bytes of C3 ending in 01; the top bit is set, and any block of 42s of the same length is
    // below it.
    bytes m = repeat(0xC3, n);
    m[n - 1] = 0x01;
    return m;
}

// A token outside FIPS mode with the keys and certificates the test puts there.
template <typename Facet>
struct VeltToken : KeyApplet<Facet> {
    VeltToken() {
        // The user PIN at 3F00 6666 0001 gives CAPI containers pinRef 01.
        this->memoryPin().setUserPath({0x3F00, 0x6666, 0x0001});
        // Every key number a 1024-bit key.
        files().makeFile(in(VELT_RSA11, {0x1001}), sizeTable(std::vector<u16>(256, 0x4010)));
        // Names A, B and C for key files 1001, 1002 and 1003, so container() pairs such a key file
        // with the certificate of that identifier.
        files().makeFile(in(VELT_CAPI, {0xECEC}), bytesOf("=A&1001=B&1002=C&1003"));
    }
    IAppCrypto& crypto() { return *this->IApplet::crypto(); }
    testing_support::MemoryFS& files() { return this->memoryFs(); }
    // A CAPI key file of key number k, and a certificate file of the identifier.
    void container(u16 keyFile, u8 k, u16 certificateFid, const bytes& id, const bytes& der) {
        // One byte suffices: the key number is the only byte the finder reads from a CAPI file.
        files().makeFile(in(VELT_CAPI, {keyFile}), {k});
        files().makeFile(in(VELT_CERTIFICATES, {certificateFid}), certificateFile(der, trailerWithId(id)));
    }
};

// A CAPI container path: key file, then key number.
path capiKey(u16 fid, u8 k) { return in(VELT_CAPI, {fid, k}); }

// Each select of a CAPI key sends this first and then chooseKey; if the card refuses this,
// chooseKey is not sent.
const char* const CLEAR_ENVIRONMENT = "00 22 03 FE 00";

// The command naming the key, carrying the one-byte reference derived from the key number.
std::string chooseKey(u8 reference) {
    return "00 22 01 B8 03 83 01 " + toHex({reference}) + " 00";
}

}  // namespace

TEST(VeltKeys, KeyNumbersGiveReferences) {
    // The reference is 2k + 3, modulo 256.
    const std::pair<u8, u8> rows[] = {{0x00, 0x03}, {0x01, 0x05}, {0x7E, 0xFF},
                                      {0x7F, 0x01}, {0x80, 0x03}, {0xFF, 0x01}};
    // 0x7F gives 2×127+3 = 257, which wraps to 01; 0x80 gives 259, which wraps to 03.
    for (const auto& row : rows) {
        VeltToken<CCryVelt> t;
        t.files().makeFile(in(VELT_CAPI, {0x1001}), {row.first});
        // list runs the search first, so after clearCalls only select's file calls remain: one
        // select of the size directory.
        t.crypto().list(0);
        t.files().clearCalls();
        t.card.expect(CLEAR_ENVIRONMENT, "90 00").expect(chooseKey(row.second), "90 00");
        t.crypto().select(capiKey(0x1001, row.first));
        EXPECT_EQ(t.files().calls(), std::vector<std::string>{"select 3F00 6666 1001"}) << int(row.first);
        // Every size entry is 4010, so each key number is 128 bytes.
        EXPECT_EQ(t.crypto().info().keyLength, 128);
    }
}

TEST(VeltKeys, SelectingAContainer) {
    VeltToken<CCryVelt> t;
    t.container(0x1001, 0x02, 0x0001, bytesOf("A"), rsaTestKey(1024).certificate);
    t.files().makeFile(in(VELT_CERTIFICATES, {0x0002}),
                       certificateFile(rsaTestKey(2048).certificate, trailerWithId(bytesOf("Z"))));
    const std::vector<path> listed = {capiKey(0x1001, 0x02), in(VELT_CERTIFICATES, {0x0002})};
    // Key number 2 pairs with certificate A; certificate 0002 carries Z, which names no key, so it
    // stays lone.
    EXPECT_EQ(t.crypto().list(0), listed);
    EXPECT_EQ(t.crypto().list(7), listed) << "the kind changes nothing";
    const std::size_t searched = t.files().calls().size();
    EXPECT_EQ(t.crypto().list(1), listed);
    EXPECT_EQ(t.files().calls().size(), searched) << "the list is read once";

    // Key number 2 gives reference 2×2+3 = 07.
    t.card.expect(CLEAR_ENVIRONMENT, "90 00").expect(chooseKey(0x07), "90 00");
    t.crypto().select(capiKey(0x1001, 0x02));
    CCryptoInfo info = t.crypto().info();
    EXPECT_EQ(info.certModulus, rsaTestKey(1024).modulus);
    EXPECT_EQ(info.privateKey, bytes(128, 0x00));
    EXPECT_EQ(info.pinRef, 0x01);
    EXPECT_EQ(info.objectId, bytesOf("A"));

    // A certificate alone: nothing goes to the card, and nothing can be deciphered.
    t.files().clearCalls();
    t.crypto().select(in(VELT_CERTIFICATES, {0x0002}));
    info = t.crypto().info();
    // The lone certificate's length, 256, comes from its 2048-bit modulus.
    EXPECT_EQ(info.keyLength, 256);
    EXPECT_EQ(info.pinRef, 0);
    EXPECT_TRUE(t.files().calls().empty());
    bytes block = rsaTestKey(2048).modulus;
    // A first byte of 01 keeps the block below the modulus, so 6A82 comes from the missing key and
    // not from the block check, which raises 6281.
    block[0] = 0x01;
    EXPECT_EQ(raised([&] { t.crypto().decrypt(block); }), 0x6A82);
}

TEST(VeltKeys, UnknownPaths) {
    VeltToken<CCryVelt> t;
    t.container(0x1001, 0x02, 0x0001, bytesOf("A"), rsaTestKey(1024).certificate);
    t.card.expect(CLEAR_ENVIRONMENT, "90 00").expect(chooseKey(0x07), "90 00");
    t.crypto().select(capiKey(0x1001, 0x02));

    // An empty path leaves the selected container; a path no container has forgets it.
    EXPECT_EQ(raised([&] { t.crypto().select({}); }), 0x6A82);
    EXPECT_EQ(t.crypto().info().path, capiKey(0x1001, 0x02));
    EXPECT_EQ(raised([&] { t.crypto().select(capiKey(0x1001, 0x03)); }), 0x6A82);
    // After the failed select, info reports pinRef FF and an empty path.
    EXPECT_EQ(t.crypto().info().pinRef, 0xFF);
    EXPECT_TRUE(t.crypto().info().path.empty());
}

TEST(VeltKeys, ACardErrorLeavesTheSelectedContainer) {
    VeltToken<CCryVelt> t;
    t.container(0x1001, 0x02, 0x0001, bytesOf("A"), rsaTestKey(1024).certificate);
    t.container(0x1002, 0x03, 0x0002, bytesOf("B"), rsaTestKey(1020).certificate);
    t.card.expect(CLEAR_ENVIRONMENT, "90 00").expect(chooseKey(0x07), "90 00");
    t.crypto().select(capiKey(0x1001, 0x02));

    // The card refuses the key reference, then the clearing, then the key directory.
    t.card.expect(CLEAR_ENVIRONMENT, "90 00").expect(chooseKey(0x09), "6A 88");
    // Key number 3 gives reference 09, which the card refuses here.
    EXPECT_NE(raised([&] { t.crypto().select(capiKey(0x1002, 0x03)); }), NO_ERROR);
    t.card.expect(CLEAR_ENVIRONMENT, "69 85");
    EXPECT_NE(raised([&] { t.crypto().select(capiKey(0x1002, 0x03)); }), NO_ERROR);
    // The first file call of select, on the size directory, fails, and its code comes back
    // unchanged.
    t.files().failCall(1, 0x6A82);
    EXPECT_EQ(raised([&] { t.crypto().select(capiKey(0x1002, 0x03)); }), 0x6A82);

    // After the three failures the earlier container A is still selected, with its certificate.
    EXPECT_EQ(t.crypto().info().path, capiKey(0x1001, 0x02));
    EXPECT_EQ(t.crypto().info().certModulus, rsaTestKey(1024).modulus);
    bytes block = rsaTestKey(1024).modulus;
    block[0] = 0x01;
    // Lc 81 is 129: a leading 00 plus the 128-byte block, then Le 00. Only the reply's data AB is
    // returned, without its status.
    t.card.expect(join({hex("00 2A 80 86 81 00"), block, hex("00")}), hex("AB 90 00"));
    EXPECT_EQ(t.crypto().decrypt(block), hex("AB"));
}

TEST(VeltKeys, DecipherForms) {
    struct Case {
        std::size_t n;
        const char* head;
        const char* le;
    } cases[] = {
        {64, "00 2A 80 86 41 00", "00"},
        {128, "00 2A 80 86 81 00", "00"},
        {254, "00 2A 80 86 FF 00", "00"},
        {255, "00 2A 80 86 00 01 00 00", "04 00"},
        {256, "00 2A 80 86 00 01 01 00", "04 00"},
    };
    // Lc counts the block plus a leading 00, so 64 bytes give 41 and 254 give FF. From 255 bytes
    // on, n+1 no longer fits in one byte. The command then takes the extended form: 00, a two-byte
    // Lc (0100 = 256, 0101 = 257), the 00 and the block, then a two-byte Le 04 00.
    for (const Case& c : cases) {
        VeltToken<CCryVelt4> t;
        // Key number 0 gives reference 03; CCryVelt4 accepts 256-byte keys.
        t.container(0x1001, 0x00, 0x0001, bytesOf("A"), certificateWithModulus(modulusOf(c.n)));
        t.card.expect(CLEAR_ENVIRONMENT, "90 00").expect(chooseKey(0x03), "90 00");
        t.crypto().select(capiKey(0x1001, 0x00));
        const bytes block = repeat(0x42, c.n);
        t.card.expect(join({hex(c.head), block, hex(c.le)}), join({repeat(0x17, c.n), hex("90 00")}));
        EXPECT_EQ(t.crypto().decrypt(block), repeat(0x17, c.n)) << c.n;
    }
}

TEST(VeltKeys, BlocksThatDoNotSuitTheCertificateAreNotSent) {
    VeltToken<CCryVelt> t;
    t.container(0x1001, 0x00, 0x0001, bytesOf("A"), certificateWithModulus(hex("C0 FF 01")));
    EXPECT_EQ(raised([&] { t.crypto().decrypt(hex("01 02 03")); }), 0x6281) << "nothing selected";
    t.card.expect(CLEAR_ENVIRONMENT, "90 00").expect(chooseKey(0x03), "90 00");
    t.crypto().select(capiKey(0x1001, 0x00));
    // Unless a block has the modulus's three bytes and lies below it, it is refused with 6281:
    // shorter, longer, equal, larger, empty and FF FF FF all fail.
    for (const char* block : {"C0 FF", "C0 FF 01 00", "C0 FF 01", "C1 00 00", "", "FF FF FF"})
        EXPECT_EQ(raised([&] { t.crypto().decrypt(hex(block)); }), 0x6281) << block;
    // C0 FF 00 is three bytes and below C0 FF 01, so it goes out with Lc 04, and the card's 6A80
    // surfaces as an error.
    t.card.expect("00 2A 80 86 04 00 C0 FF 00 00", "6A 80");
    EXPECT_NE(raised([&] { t.crypto().decrypt(hex("C0 FF 00")); }), NO_ERROR);
}

TEST(VeltKeys, Providers) {
    VeltToken<CCryVelt> velt;
    VeltToken<CCryVelt4> velt4;
    VeltToken<CCryVelt4Fips> fips;
    // Of the three facets, only CCryVelt4 offers 256-byte keys besides 128.
    EXPECT_EQ(velt.crypto().provider(0x1001).keySizes, std::vector<u16>{128});
    EXPECT_EQ(velt4.crypto().provider(0x1001).keySizes, (std::vector<u16>{128, 256}));
    EXPECT_EQ(fips.crypto().provider(0x1001).keySizes, std::vector<u16>{128});
    for (IAppCrypto* c : {&velt.crypto(), &velt4.crypto(), &fips.crypto()}) {
        EXPECT_EQ(c->provider(0x1001).providerId, 0x1001);
        EXPECT_EQ(c->provider(0x1001).usage, 3);
        // Any provider id other than 1001, and each of these four operations, raises 0xFACE in all
        // three facets.
        EXPECT_EQ(raised([&] { c->provider(0x0001); }), 0xFACE);
        EXPECT_EQ(raised([&] { c->encrypt(hex("01")); }), 0xFACE);
        EXPECT_EQ(raised([&] { c->create(1, CCryptoInfo()); }), 0xFACE);
        EXPECT_EQ(raised([&] { c->genKeyPair(1, false); }), 0xFACE);
        EXPECT_EQ(raised([&] { c->signUseHashData(1, {}, {}); }), 0xFACE);
    }
    EXPECT_TRUE(velt.files().calls().empty()) << "the provider needs no search";
}

TEST(VeltKeys, TwoContainersOfOnePath) {
    // A key whose identifier two certificates carry is two containers of the key's path: the
    // later one is selected.
    VeltToken<CCryVelt> t;
    t.container(0x1001, 0x01, 0x0001, bytesOf("A"), rsaTestKey(1024).certificate);
    t.files().makeFile(in(VELT_CERTIFICATES, {0x0002}),
                       certificateFile(rsaTestKey(1020).certificate, trailerWithId(bytesOf("A"))));
    // The key file is listed once per certificate that carries A, so the same path appears twice.
    EXPECT_EQ(t.crypto().list(0), (std::vector<path>{capiKey(0x1001, 0x01), capiKey(0x1001, 0x01)}));
    t.card.expect(CLEAR_ENVIRONMENT, "90 00").expect(chooseKey(0x05), "90 00");
    // Key number 1 gives reference 05; the later container, with the 1020-bit certificate, is the
    // one selected.
    t.crypto().select(capiKey(0x1001, 0x01));
    EXPECT_EQ(t.crypto().info().certModulus, rsaTestKey(1020).modulus);
}

TEST(VeltKeys, ObjectStoreKeys) {
    VeltToken<CCryVelt> t;
    t.container(0x1001, 0x01, 0x0001, bytesOf("A"), rsaTestKey(1024).certificate);
    t.files().makeFile(in(VELT_LKEYS, {0x0502}), objectStoreKeyFile(0x40));
    const std::vector<path> listed = t.crypto().list(0);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[1], in(VELT_LKEYS, {0x0502, 0x01})) << "FID 0502 holds key number 1";
    t.card.expect(CLEAR_ENVIRONMENT, "90 00").expect(chooseKey(0x05), "90 00");
    // Object-store key number 1 gives reference 05, as a CAPI key of that number does.
    t.crypto().select(listed[1]);
    // Byte 11 holds 40, so the identifier is 41.
    EXPECT_EQ(t.crypto().info().objectId, hex("41"));
}

TEST(VeltFipsKeys, SelectingAndDeciphering) {
    VeltToken<CCryVelt4Fips> t;
    t.memoryPin().setUserPath({0x3F00, 0x6666, 0x5000, 0x0011});
    t.files().makeFile(in(VELT_OBJECTS, {0x1001, 0x0002}), rsaTestKey(1024).certificate);
    t.files().makeFile(in(VELT_OBJECTS, {0x1001, 0x0001}), fipsCertificateAttributes(hex("07")));
    t.files().makeFile(in(VELT_OBJECTS, {0x3001, 0x0001}), fipsKeyAttributes(hex("07")));
    // Certificate 1001 and key 3001 share identifier 07, so they form one container under the
    // key's object path.
    EXPECT_EQ(t.crypto().list(0), std::vector<path>{in(VELT_OBJECTS, {0x3001})});

    t.files().clearCalls();
    // A FIPS select sends only this command, with no chooseKey, and reads only the object's
    // directory.
    t.card.expect("00 22 03 33 00", "90 00");
    t.crypto().select(in(VELT_OBJECTS, {0x3001}));
    EXPECT_EQ(t.files().calls(), std::vector<std::string>{"select 3F00 6666 5000 0220 3001"});
    const CCryptoInfo info = t.crypto().info();
    EXPECT_EQ(info.keyLength, 128);
    // pinRef 11 comes from the user PIN path ending in 0011.
    EXPECT_EQ(info.pinRef, 0x11);
    EXPECT_EQ(info.certModulus, rsaTestKey(1024).modulus);

    // The decipher goes under secure messaging, as the plain one would go out.
    bytes block = rsaTestKey(1024).modulus;
    block[0] = 0x01;
    // packing answers the next command sent under secure messaging with this reply and records it
    // in smCommands.
    t.packing->answer("11 22 90 00");
    EXPECT_EQ(t.crypto().decrypt(block), hex("11 22"));
    ASSERT_EQ(t.packing->smCommands.size(), 1u);
    EXPECT_EQ(toHex(t.packing->smCommands[0]), toHex(join({hex("00 2A 80 86 81 00"), block, hex("00")})));

    // An object added after the list was read is not seen.
    t.files().makeFile(in(VELT_OBJECTS, {0x3002, 0x0001}), fipsKeyAttributes(hex("08")));
    EXPECT_EQ(raised([&] { t.crypto().select(in(VELT_OBJECTS, {0x3002})); }), 0x6A82)
        << "the list was read before the object was added";
}

TEST(VeltFipsKeys, ACardErrorLeavesTheSelectedContainer) {
    VeltToken<CCryVelt4Fips> t;
    t.files().makeFile(in(VELT_OBJECTS, {0x1001, 0x0002}), rsaTestKey(1024).certificate);
    t.files().makeFile(in(VELT_OBJECTS, {0x1001, 0x0001}), fipsCertificateAttributes(hex("07")));
    t.files().makeFile(in(VELT_OBJECTS, {0x3001, 0x0001}), fipsKeyAttributes(hex("07")));
    t.files().makeFile(in(VELT_OBJECTS, {0x3002, 0x0001}), fipsKeyAttributes(hex("08")));
    t.card.expect("00 22 03 33 00", "90 00");
    t.crypto().select(in(VELT_OBJECTS, {0x3001}));
    // The card refuses the second select's only command, and the first container stays selected
    // with its modulus.
    t.card.expect("00 22 03 33 00", "6A 88");
    EXPECT_NE(raised([&] { t.crypto().select(in(VELT_OBJECTS, {0x3002})); }), NO_ERROR);
    EXPECT_EQ(t.crypto().info().path, in(VELT_OBJECTS, {0x3001}));
    EXPECT_FALSE(t.crypto().info().certModulus.empty());
}
