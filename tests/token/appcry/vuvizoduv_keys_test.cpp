// The Vuvizoduv key-object facet over in-memory directories: the attribute-file reader, the
// identifiers a key object's number gives, the selection of key objects, and the exact bytes
// of the key import, the generation, the decipher and the signature.
#include <gtest/gtest.h>

#include "appcry/cry_vuvizoduv.h"
#include "key_applet.h"
#include "support/raised.h"
#include "support/rsa_test_keys.h"

using namespace libapdu;
using namespace testing_support;

namespace {

// Seven bytes that open every attribute file; the reader looks for records only after them, so a
// file of these bytes alone, or of fewer bytes, gives an empty value.
const bytes HEADER = hex("01 02 03 04 05 06 07");

// Private key objects (02xx) and their key files live under 3F00 3000 3002, while certificate
// objects (84xx) live under 3F00 3000 3001.
path privatePath(u16 fid) { return {0x3F00, 0x3000, 0x3002, fid}; }
path publicPath(u16 fid) { return {0x3F00, 0x3000, 0x3001, fid}; }

// An attribute file whose record 00 11 holds the value.
bytes attributeFile(const bytes& value) {
    // Builds the header, then a record tagged 00 01 holding AA BB, then two FF bytes, then record
    // 00 11. Each record is a two-byte tag, one byte, a two-byte big-endian length and the value,
    // so a 300-byte value gets the length 01 2C.
    return join({HEADER, hex("00 01 00 00 02 AA BB FF FF"),
                 {0x00, 0x11, 0x00, static_cast<u8>(value.size() >> 8), static_cast<u8>(value.size())},
                 value});
}

// The user PIN path set here ends in 0020, which is the pinRef 0x20 that a private-key selection
// reports.
struct Token : crytest::KeyApplet<CCryVuvizoduv> {
    Token() { memoryPin().setUserPath({0x3F00, 0x0020}); }
    IAppCrypto& crypto() { return *this->IApplet::crypto(); }
    testing_support::MemoryFS& files() { return memoryFs(); }
    // A private key object 02xx with its key file of `length` bytes.
    void keyObject(u8 xx, u16 keyFile, u16 length = 128) {
        // The object file only has to exist; the key file's size is what a selection reports as
        // keyLength, and its bytes are what it reports as the private key.
        files().makeFile(privatePath(0x0200 | xx), hex("00"));
        files().makeFile(privatePath(keyFile), bytes(length, 0x00));
    }
    std::vector<std::string> selections() const {
        std::vector<std::string> out;
        // rfind at position 0 is a prefix test, so this keeps just the select calls of the
        // in-memory file system, in the order they were made.
        for (const std::string& call : memoryFs().calls())
            if (call.rfind("select", 0) == 0) out.push_back(call);
        return out;
    }
};

// Produces the same text the in-memory file system records for a select, so recorded calls can be
// compared as strings.
std::string selectText(const path& p) { return "select " + testing_support::fidsText(p); }

}  // namespace

TEST(AttributeFile, TheCertificateRecord) {
    // The cases pin the reader's walk: records are skipped by their length, the first record
    // tagged 00 11 wins, and anything that runs past the end or is cut short gives an empty value
    // rather than an error.
    struct Case {
        const char* what;
        bytes file;
        bytes value;
    } cases[] = {
        {"a first record", join({HEADER, hex("00 11 00 00 03 AA BB CC")}), hex("AA BB CC")},
        {"behind another record and padding",
         join({HEADER, hex("00 01 00 00 02 11 22 FF FF FF 00 11 00 00 01 55")}), hex("55")},
        {"ten padding bytes read as a record of length FFFF", join({HEADER, repeat(0xFF, 10)}), {}},
        {"the header alone", HEADER, {}},
        {"less than a header", hex("01 02 03"), {}},
        {"nothing", {}, {}},
        {"no record with the tag", join({HEADER, hex("00 12 00 00 01 55")}), {}},
        {"an empty value", join({HEADER, hex("00 11 00 00 00")}), {}},
        {"the first of two", join({HEADER, hex("00 11 00 00 01 01 00 11 00 00 01 02")}), hex("01")},
        {"the byte after the tag is not read", join({HEADER, hex("00 11 7E 00 02 0A 0B")}), hex("0A 0B")},
        {"a value running past the end", join({HEADER, hex("00 11 00 00 04 AA BB CC")}), {}},
        {"a record before it running past the end",
         join({HEADER, hex("00 01 00 00 09 AA 00 11 00 00 01 55")}), {}},
        {"a record header cut short", join({HEADER, hex("00 01 00 00 00 00 11 00")}), {}},
        {"padding up to the end", join({HEADER, hex("00 01 00 00 01 AA FF FF")}), {}},
        {"a long certificate", attributeFile(repeat(0x5A, 300)), repeat(0x5A, 300)},
    };
    // Every input, including the malformed ones, yields a value; none of the cases expects the
    // reader to raise.
    for (const Case& c : cases) EXPECT_EQ(GetValueFromAtributeFile(c.file), c.value) << c.what;
}

TEST(VuvizoduvKeys, ListsPrivateObjectsThenPublicObjectsWithBitSix) {
    Token t;
    for (u16 fid : {0x0201, 0x0241, 0x1000, 0x0042}) t.files().makeFile(privatePath(fid), hex("00"));
    for (u16 fid : {0x8401, 0x8441, 0x4441, 0x84C0}) t.files().makeFile(publicPath(fid), hex("00"));
    // 1000 and 0042 lack the 02 high byte, 8401 lacks bit 0x40 in its low byte, and 4441 lacks the
    // 84 high byte. The survivors come private first, then public, each in the order they were
    // made.
    const std::vector<path> expected = {privatePath(0x0201), privatePath(0x0241),
                                        publicPath(0x8441), publicPath(0x84C0)};
    // Kinds 0, 1 and 2 all give the same list.
    for (u16 kind : {0, 1, 2}) EXPECT_EQ(t.crypto().list(kind), expected) << kind;
    // 0xFF is the pinRef before any object is selected, so listing leaves the key state untouched.
    EXPECT_EQ(t.crypto().info().pinRef, 0xFF) << "listing selects no key object";
}

// Worked row C5: C5 AND BF = 85, so the certificate is 8485; (85 OR 40) + 1 = C6 is the key file;
// the identifier is 5. For signing, C5 + 41 = 106, mod 256 = 06. Row 7F shows the split: selection
// uses key file 80, signing uses C0.
TEST(VuvizoduvKeys, ObjectNumbersNameKeyFilesAndCertificates) {
    // Object 02xx: its certificate 84(xx AND BF), its key file ((xx AND BF) OR 40) + 1, its
    // identifier the low four bits. Key number k of a signature: object 02k, key file
    // (k + 41) mod 256. The two key-file formulas part for 40 to 7F and for BF to FF.
    struct Row {
        u8 number;
        u16 certificate;
        u16 keyFile;
        u8 objectId;
        u16 signingKeyFile;
    } rows[] = {
        {0x00, 0x8400, 0x0041, 0x00, 0x0041}, {0x01, 0x8401, 0x0042, 0x01, 0x0042},
        {0x3F, 0x843F, 0x0080, 0x0F, 0x0080}, {0x40, 0x8400, 0x0041, 0x00, 0x0081},
        {0x41, 0x8401, 0x0042, 0x01, 0x0082}, {0x7F, 0x843F, 0x0080, 0x0F, 0x00C0},
        {0x80, 0x8480, 0x00C1, 0x00, 0x00C1}, {0xBE, 0x84BE, 0x00FF, 0x0E, 0x00FF},
        {0xBF, 0x84BF, 0x0100, 0x0F, 0x0000}, {0xC5, 0x8485, 0x00C6, 0x05, 0x0006},
        {0xFF, 0x84BF, 0x0100, 0x0F, 0x0040},
    };
    for (const Row& r : rows) {
        Token t;
        // A 256-byte key file, so the keyLength check below can tell this file's size from the
        // default 128.
        t.keyObject(r.number, r.keyFile, 256);
        t.crypto().select(privatePath(0x0200 | r.number));
        // The certificate is selected first even though none exists, then the key file; a missing
        // certificate does not stop the selection.
        EXPECT_EQ(t.selections(), (std::vector<std::string>{selectText(publicPath(r.certificate)),
                                                            selectText(privatePath(r.keyFile))}))
            << std::hex << int(r.number);
        const CCryptoInfo info = t.crypto().info();
        EXPECT_EQ(info.objectId, bytes{r.objectId}) << std::hex << int(r.number);
        EXPECT_EQ(info.keyLength, 256);

        // The signing key file is created only now, and the call log is cleared, so the comparison
        // below sees the signature's selects alone.
        t.files().makeFile(privatePath(r.signingKeyFile), bytes(128, 0x00));
        t.files().clearCalls();
        // Signing goes by key number rather than path: it selects object 02k and then key file (k
        // + 41) mod 256.
        t.crypto().signUseHashData(r.number, hex("01 02"), repeat(0x01, 128));
        EXPECT_EQ(t.selections(), (std::vector<std::string>{selectText(privatePath(0x0200 | r.number)),
                                                            selectText(privatePath(r.signingKeyFile))}))
            << std::hex << int(r.number);
    }
}

TEST(VuvizoduvKeys, SelectingAPrivateKeyObject) {
    Token t;
    t.keyObject(0x01, 0x0042);
    const bytes& certificate = rsaTestKey(1024).certificate;
    t.files().makeFile(publicPath(0x8401), attributeFile(certificate));
    // The card's answer holds 7F 49 of length 08, modulus 81 02 C1 C2, exponent 82 02 01 01, then
    // status 90 00.
    t.packing->answer("7F 49 08 81 02 C1 C2 82 02 01 01 90 00");

    t.crypto().select(privatePath(0x0201));
    const CCryptoInfo info = t.crypto().info();
    // The provider 0x1001 and usage 3 are the values provider(0x1001) reports in the last test.
    EXPECT_EQ(info.providerId, 0x1001);
    EXPECT_EQ(info.usage, 3);
    EXPECT_EQ(info.pinRef, 0x20) << "the user PIN reference";
    EXPECT_EQ(info.path, privatePath(0x0201));
    EXPECT_EQ(info.keyLength, 128);
    // The private key is the key file's 128 zero bytes, read as they are.
    EXPECT_EQ(info.privateKey, bytes(128, 0x00));
    EXPECT_EQ(info.objectId, hex("01"));
    EXPECT_EQ(info.certificate, certificate);
    // certModulus is parsed from the certificate, while modulus and publicExponent come from the
    // card's answer; the two are not checked against each other.
    EXPECT_EQ(info.certModulus, rsaTestKey(1024).modulus);
    EXPECT_EQ(info.modulus, hex("C1 C2"));
    EXPECT_EQ(info.publicExponent, hex("01 01"));
    // The public key is asked of the key file the select left current.
    ASSERT_EQ(t.packing->chainCommands.size(), 1u);
    EXPECT_EQ(toHex(t.packing->chainCommands[0]), "80 48 00 00 00");
}

// Each missing or malformed part leaves its fields empty, yet the selection still succeeds and
// keeps the path and key length.
TEST(VuvizoduvKeys, WhatAPrivateKeyObjectMayLack) {
    const bytes certificate = attributeFile(rsaTestKey(1024).certificate);
    // A short public key: a one-byte modulus C1 and a one-byte exponent 03.
    const char* const publicKey = "7F 49 06 81 01 C1 82 01 03 90 00";
    struct Case {
        const char* what;
        bytes certificateFile;  // empty: no certificate object
        const char* publicKey;
        bool certificate;
        bool certModulus;
        bool modulus;
    } cases[] = {
        {"no certificate object", {}, publicKey, false, false, true},
        {"no certificate record", hex("01 02 03 04 05 06 07 00 01 00 00 00"), publicKey, false,
         false, true},
        {"a certificate that does not parse", attributeFile(hex("30 03 02 01 01")), publicKey, true,
         false, true},
        {"a public key of another shape", certificate, "7F 48 06 81 01 C1 82 01 03 90 00", true,
         true, false},
        {"no public key", certificate, "90 00", true, true, false},
        {"a one-byte answer", certificate, "7F 90 00", true, true, false},
    };
    for (const Case& c : cases) {
        Token t;
        t.keyObject(0x01, 0x0042);
        // An empty certificateFile means no certificate file is created at all.
        if (!c.certificateFile.empty()) t.files().makeFile(publicPath(0x8401), c.certificateFile);
        t.packing->answer(c.publicKey);
        // ASSERT stops the case on a raised error, so the field checks below only ever see a
        // completed selection.
        ASSERT_EQ(raised([&] { t.crypto().select(privatePath(0x0201)); }), NO_ERROR) << c.what;
        const CCryptoInfo info = t.crypto().info();
        EXPECT_EQ(info.path, privatePath(0x0201)) << c.what;
        EXPECT_EQ(info.keyLength, 128) << c.what;
        EXPECT_EQ(info.certificate.empty(), !c.certificate) << c.what;
        EXPECT_EQ(info.certModulus.empty(), !c.certModulus) << c.what;
        EXPECT_EQ(info.modulus.empty(), !c.modulus) << c.what;
        // The modulus and the exponent are kept or dropped together: either both are present or
        // both are empty.
        EXPECT_EQ(info.publicExponent.empty(), !c.modulus) << c.what;
    }
}

TEST(VuvizoduvKeys, FailedSelectionsLeaveTheEarlierObject) {
    Token t;
    t.keyObject(0x01, 0x0042);
    // 8441 holds a parsable certificate, while 8442 holds one that does not parse, for the 6281
    // case below.
    t.files().makeFile(publicPath(0x8441), attributeFile(rsaTestKey(1024).certificate));
    t.files().makeFile(publicPath(0x8442), attributeFile(hex("30 03 02 01 01")));
    t.files().makeFile(privatePath(0x0203), hex("00"));  // its key file is missing

    // A certificate object alone gives key length 128 from its 1024-bit modulus, PIN reference 0
    // and no private key.
    t.crypto().select(publicPath(0x8441));
    const CCryptoInfo before = t.crypto().info();
    EXPECT_EQ(before.keyLength, 128) << "the certificate's modulus";
    EXPECT_EQ(before.pinRef, 0);
    EXPECT_TRUE(before.privateKey.empty());

    struct Case {
        path p;
        int code;
        const char* answer;  // of the public-key command, when one is sent
    } cases[] = {
        {{}, 0x6A82, nullptr},
        {privatePath(0x1000), 0x6A82, nullptr},
        {privatePath(0x0300), 0x6A82, nullptr},
        {publicPath(0x8443), 0x6A82, nullptr},    // missing object
        {publicPath(0x8442), 0x6281, nullptr},    // certificate that does not parse
        {privatePath(0x0203), 0x6A82, nullptr},   // missing key file
        {privatePath(0x0201), 0x6281, "7F 49 04 81 02 C1 C2 90 00"},  // no exponent
        {privatePath(0x0201), 0x6281, "7F 49 09 81 02 C1 90 00"},     // cut short
        {privatePath(0x0201), 0x6982, ""},        // the card refuses
    };
    for (const Case& c : cases) {
        // Cases with nullptr fail before any command reaches the card, so nothing is queued for
        // them; the empty answer makes the packing report 6982.
        if (c.answer) t.packing->answer(c.answer);
        // All cases share one token, so each failure is checked against the 8441 selection made
        // before the loop.
        EXPECT_EQ(raised([&] { t.crypto().select(c.p); }), c.code) << testing_support::fidsText(c.p);
        EXPECT_EQ(t.crypto().info().path, before.path) << testing_support::fidsText(c.p);
        EXPECT_EQ(t.crypto().info().certificate, before.certificate);
    }
}

TEST(VuvizoduvKeys, TheImportTemplates) {
    // Key parts of recognisable bytes; the template takes them as they are.
    struct Size {
        u16 keyLength;
        const char* lengthOfModulus;
        const char* lengthOfPrimes;
        const char* lengthOfCrt;
    } sizes[] = {
        {128, "81 80", "81 80", "81 C0"},
        {256, "82 01 00", "82 01 00", "82 01 80"},
    };
    for (const Size& s : sizes) {
        Token t;
        // n is the key length in bytes; the primes, the CRT exponents and the coefficient take n/2
        // bytes each.
        const std::size_t n = s.keyLength;
        CCryptoInfo key;
        key.keyLength = s.keyLength;
        key.publicExponent = hex("01 00 01");
        key.modulus = repeat(0xA1, n);
        key.privateExponent = repeat(0xA2, n);
        key.prime1 = repeat(0xA3, n / 2);
        key.prime2 = repeat(0xA4, n / 2);
        key.exponent1 = repeat(0xA5, n / 2);
        key.exponent2 = repeat(0xA6, n / 2);
        key.coefficient = repeat(0xA7, n / 2);
        t.crypto().create(0x0042, key);

        // 90 carries the exponent, 91 the modulus and 92 the private exponent, 93 both primes
        // together, and 94 both CRT exponents plus the coefficient. For n = 128 the 94 element
        // holds 3 × 64 = 192 bytes, so its length is 81 C0; for n = 256 it holds 384 bytes, so its
        // length is 82 01 80.
        const bytes content =
            join({hex("90 03 01 00 01 91"), hex(s.lengthOfModulus), key.modulus, hex("92"),
                  hex(s.lengthOfModulus), key.privateExponent, hex("93"), hex(s.lengthOfPrimes),
                  key.prime1, key.prime2, hex("94"), hex(s.lengthOfCrt), key.exponent1,
                  key.exponent2, key.coefficient});
        // 83 carries the FID given to create (00 42) and 80 the key length in two bytes; the 86
        // and 85 elements are fixed for every size.
        const bytes fcp = join({hex("8A 01 04 83 02 00 42 80 02"),
                                {static_cast<u8>(n >> 8), static_cast<u8>(n)},
                                hex("86 0E 00 00 00 FF 00 FF 00 20 00 20 00 00 00 20"),
                                hex("85 05 05 0C 20 00 A3")});
        // The 4 bytes are the 71 82 header and its two-byte length, which sit inside the 62
        // template beside the parameters.
        const std::size_t inner = fcp.size() + 4 + content.size();
        const bytes keyTemplate =
            join({hex("62 82"), {static_cast<u8>(inner >> 8), static_cast<u8>(inner)}, fcp,
                  hex("71 82"), {static_cast<u8>(content.size() >> 8), static_cast<u8>(content.size())},
                  content});
        // The extended Lc is 00 followed by two length bytes; no Le follows.
        const bytes command =
            join({hex("00 E0 08 00 00"),
                  {static_cast<u8>(keyTemplate.size() >> 8), static_cast<u8>(keyTemplate.size())},
                  keyTemplate});
        // The import goes out once through smCommands, never through the chained path.
        ASSERT_EQ(t.packing->smCommands.size(), 1u) << n;
        EXPECT_EQ(toHex(t.packing->smCommands[0]), toHex(command)) << n;
        EXPECT_TRUE(t.packing->chainCommands.empty());
        EXPECT_TRUE(t.selections().empty()) << "the key file goes where the caller selected";
    }
}

TEST(VuvizoduvKeys, TheImportTemplateOfAnOpenSslKey) {
    Token t;
    const CCryptoInfo parts = testing_support::rsaKeyParts(rsaTestKey(1024));
    t.crypto().create(0x0043, parts);
    ASSERT_EQ(t.packing->smCommands.size(), 1u);
    const bytes& command = t.packing->smCommands[0];
    // 5 + 131 + 131 + 131 + 195 bytes of key parts behind 34 of file parameters.
    EXPECT_EQ(toHex(bytes(command.begin(), command.begin() + 13)),
              "00 E0 08 00 00 02 7B 62 82 02 77 8A 01");
    // The 7 is the command head, the first 4 is the 62 82 header, and the second 4 is the 71 82
    // header. Checking the head bytes: 02 7B = 635 = 4 + 34 + 4 + 593, and 02 77 = 631 = 34 + 4 +
    // 593.
    EXPECT_EQ(command.size(), 7u + 4 + 34 + 4 + 593);
}

// Each case changes a single thing from a good import: the FID, a key length other than 128 or
// 256, or a 256-byte public exponent.
TEST(VuvizoduvKeys, ImportsThatAreRefusedSendNothing) {
    CCryptoInfo key = testing_support::rsaKeyParts(rsaTestKey(1024));
    struct Case {
        u16 fid;
        u16 keyLength;
        std::size_t exponent;
    } cases[] = {
        {0x0000, 128, 3}, {0xFFFF, 128, 3}, {0x3FFF, 128, 3}, {0x3F00, 128, 3},
        {0x0042, 192, 3}, {0x0042, 0, 3},   {0x0042, 512, 3}, {0x0042, 128, 256},
    };
    for (const Case& c : cases) {
        Token t;
        CCryptoInfo k = key;
        k.keyLength = c.keyLength;
        k.publicExponent = repeat(0x01, c.exponent);
        // Every case is refused with 0x6900 and nothing reaches the card.
        EXPECT_EQ(raised([&] { t.crypto().create(c.fid, k); }), 0x6900) << c.fid << " " << c.keyLength;
        EXPECT_TRUE(t.packing->smCommands.empty());
        // The PIN object's call log stays empty, so the checks run before any PIN lookup.
        EXPECT_TRUE(t.memoryPin().calls().empty()) << "refused before the PIN reference is asked";
    }
    // Parts too long for the two-byte lengths.
    Token t;
    // A 65536-byte prime makes the 93 element longer than a two-byte length can hold.
    key.prime1 = repeat(0x01, 0x10000);
    EXPECT_EQ(raised([&] { t.crypto().create(0x0042, key); }), 0x6900);
    EXPECT_TRUE(t.packing->smCommands.empty());
}

TEST(VuvizoduvKeys, APackingErrorReachesTheCaller) {
    Token t;
    // An empty answer makes the packing fail, and create passes the resulting 6982 on unchanged.
    t.packing->answer("");
    EXPECT_EQ(raised([&] { t.crypto().create(0x0042, testing_support::rsaKeyParts(rsaTestKey(1024))); }),
              0x6982);
}

TEST(VuvizoduvKeys, Generation) {
    Token t;
    // The key number goes in the 80 element after 80 01; 81 03 01 00 01 carries the exponent, and
    // the trailing 00 is Le.
    t.card.expect("00 47 00 00 0A AC 08 80 01 02 81 03 01 00 01 00", "90 00");
    // In the shown commands, the boolean argument does not change the bytes sent.
    EXPECT_EQ(t.crypto().genKeyPair(0x02, true), 0);
    t.card.expect("00 47 00 00 0A AC 08 80 01 FF 81 03 01 00 01 00", "7F 49 03 81 01 C1 90 00");
    EXPECT_EQ(t.crypto().genKeyPair(0xFF, false), 0) << "an answer's data is not used";
    t.card.expect("00 47 00 00 0A AC 08 80 01 01 81 03 01 00 01 00", "6A 88");
    // A refused generation (6A 88) raises an error instead of returning a code.
    EXPECT_NE(raised([&] { t.crypto().genKeyPair(0x01, false); }), NO_ERROR);
}

// The head is 00 2A 80 0C, an extended Lc, then the block wrapped in tag 82. For 255 bytes the
// element is 82 81 FF plus 255 = 258 = 01 02; for 256 bytes it is 82 82 01 00 plus 256 = 260 = 01
// 04.
TEST(VuvizoduvKeys, DecipherCommands) {
    struct Case {
        std::size_t n;
        const char* head;
    } cases[] = {
        {0, "00 2A 80 0C 00 00 03 82 81 00"},
        {5, "00 2A 80 0C 00 00 08 82 81 05"},
        {128, "00 2A 80 0C 00 00 83 82 81 80"},
        {255, "00 2A 80 0C 00 01 02 82 81 FF"},
        {256, "00 2A 80 0C 00 01 04 82 82 01 00"},
    };
    for (const Case& c : cases) {
        Token t;
        const bytes block = repeat(0x3C, c.n);
        // The plaintext comes back inside tag 80.
        t.packing->answer("80 03 0A 0B 0C 90 00");
        EXPECT_EQ(t.crypto().decrypt(block), hex("0A 0B 0C")) << c.n;
        ASSERT_EQ(t.packing->chainCommands.size(), 1u);
        // Every command ends in the two-byte Le 00 00.
        EXPECT_EQ(toHex(t.packing->chainCommands[0]),
                  toHex(join({hex(c.head), block, hex("00 00")})))
            << c.n;
        EXPECT_TRUE(t.selections().empty()) << "deciphers with the card's current key file";
    }
}

// Only tag 80 is accepted, in short or 81-form length. A wrong tag, a length past the data or no
// element gives 6281, and a failed packing gives 6982.
TEST(VuvizoduvKeys, DecipherAnswers) {
    struct Case {
        const char* answer;
        int code;
        const char* plain;
    } cases[] = {
        {"80 02 01 02 90 00", NO_ERROR, "01 02"},
        {"80 00 90 00", NO_ERROR, ""},
        {"80 81 02 01 02 90 00", NO_ERROR, "01 02"},
        {"81 02 01 02 90 00", 0x6281, nullptr},
        {"80 05 01 02 90 00", 0x6281, nullptr},
        {"90 00", 0x6281, nullptr},
        {"", 0x6982, nullptr},
    };
    for (const Case& c : cases) {
        Token t;
        t.packing->answer(c.answer);
        bytes plain;
        EXPECT_EQ(raised([&] { plain = t.crypto().decrypt(hex("01 02 03")); }), c.code) << c.answer;
        if (c.plain) {
            EXPECT_EQ(plain, hex(c.plain)) << c.answer;
        }
    }
    // A block whose element would not fit the two-byte Lc goes nowhere.
    Token t;
    // 0xFFFC bytes plus the 4-byte header 82 82 FF FC make 0x10000, one more than Lc can hold, so
    // the call raises 6B00 before sending.
    EXPECT_EQ(raised([&] { t.crypto().decrypt(bytes(0xFFFC, 0x01)); }), 0x6B00);
    EXPECT_TRUE(t.packing->chainCommands.empty());
}

TEST(VuvizoduvKeys, SignatureCommand) {
    Token t;
    t.keyObject(0x01, 0x0042);
    t.packing->answer("5A 5B 5C 90 00");
    EXPECT_EQ(t.crypto().signUseHashData(0x01, hex("EE"), hex("11 22 33")), hex("5A 5B 5C"));
    ASSERT_EQ(t.packing->chainCommands.size(), 1u);
    // The hash identifier EE does not appear in the command. The data sits in tag 80 with an
    // 81-form length even at 3 bytes, and is followed by Le 00 00.
    EXPECT_EQ(toHex(t.packing->chainCommands[0]), "00 2A 9E 8A 00 00 06 80 81 03 11 22 33 00 00");

    // Either selection failing leaves the operation before anything is signed.
    EXPECT_EQ(raised([&] { t.crypto().signUseHashData(0x02, {}, hex("11")); }), 0x6A82);
    t.files().makeFile(privatePath(0x0203), hex("00"));
    // Object 0203 exists but its key file 0044 does not, so the second selection fails.
    EXPECT_EQ(raised([&] { t.crypto().signUseHashData(0x03, {}, hex("11")); }), 0x6A82);
    EXPECT_EQ(t.packing->chainCommands.size(), 1u);
    EXPECT_EQ(t.crypto().info().path, path()) << "signing selects no key object";
}

// Only provider 0x1001 exists; other providers and the operations this family lacks all raise
// 0xFACE.
TEST(VuvizoduvKeys, ProviderAndWhatTheFamilyLacks) {
    Token t;
    const CCryptoProvider p = t.crypto().provider(0x1001);
    EXPECT_EQ(p.providerId, 0x1001);
    EXPECT_EQ(p.keySizes, (std::vector<u16>{128, 256}));
    EXPECT_EQ(p.usage, 3);
    EXPECT_EQ(raised([&] { t.crypto().provider(0x1002); }), 0xFACE);
    EXPECT_EQ(raised([&] { t.crypto().encrypt(hex("01")); }), 0xFACE);
    EXPECT_EQ(raised([&] { t.crypto().remove(); }), 0xFACE);
    EXPECT_EQ(raised([&] { t.crypto().getPublicKey(1, 1); }), 0xFACE);
    EXPECT_EQ(raised([&] { t.crypto().removeKeyPair(1, 1); }), 0xFACE);
    EXPECT_EQ(raised([&] { t.crypto().genAgreementKey({}, {}, 1, 1, false); }), 0xFACE);
}
