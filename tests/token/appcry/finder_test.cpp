// The container finders: the pairing of certificates with keys, the attribute fields of the
// object files, and the Java and Minsa searches of an object directory kept in memory.
#include <gtest/gtest.h>

#include "appcry/cry_object_finder.h"
#include "support/hex.h"
#include "support/memory_facets.h"
#include "support/raised.h"
#include "support/rsa_test_keys.h"

using namespace libapdu;
using namespace testing_support;

namespace {

// A finder over lists the test gives, paired at construction like a family's.
class ListFinder : public CCryFinder {
public:
    // Fills the protected lists directly and pairs them at once with unite(). The overrides below
    // are empty, so no card is read.
    ListFinder(std::vector<CCryptoInfo> certificates, std::vector<CCryptoInfo> keyRecords) {
        certs = std::move(certificates);
        keys = std::move(keyRecords);
        unite();
    }

protected:
    void getcerts() override {}
    void getkeys() override {}
};

// A key record of FID `fid`. The certificate and modulus of 0xEE are decoys: a paired container
// takes the certificate's file and leaves the modulus empty.
CCryptoInfo key(const bytes& id, u16 fid, u16 length = 128) {
    CCryptoInfo k;
    k.providerId = 0x1001;
    k.keyLength = length;
    k.pinRef = 0x11;
    k.objectId = id;
    k.usage = 2;
    k.path = {0x3F00, 0x6666, 0x5000, 0x0220, fid};
    // Fields the pairing does not read.
    k.certificate = {0xEE};
    k.modulus = {0xEE};
    return k;
}

// A certificate record whose keyLength 77, pinRef 0x55 and privateKey 0xEE are decoys. A container
// built from it instead gets keyLength from the certificate's modulus (1024 bits give 128), pinRef
// 0 and no private key.
CCryptoInfo cert(const bytes& id, u16 fid, int bits = 1024) {
    CCryptoInfo c;
    c.providerId = 0x1001;
    c.objectId = id;
    c.usage = 3;
    c.certificate = rsaTestKey(bits).certificate;
    c.path = {0x3F00, 0x6666, 0x5000, 0x0220, fid};
    c.keyLength = 77;
    c.pinRef = 0x55;
    c.privateKey = {0xEE};
    return c;
}

const bytes A = {0x0A};
const bytes B = {0x0B};
const bytes C = {0x0C};

// The object's FID, the last element of its path, or 0 for an empty path.
u16 last(const CCryptoInfo& info) { return info.path.empty() ? 0 : info.path.back(); }

}  // namespace

// Key B pairs with certificate B, key A has no certificate, and certificate C has no key. The
// output lists pairs first, then lone keys, then lone certificates.
TEST(Pairing, PairsThenLoneKeysThenLoneCertificates) {
    const ListFinder finder({cert(B, 0x1002), cert(C, 0x1003)}, {key(A, 0x3001), key(B, 0x3002)});
    const std::vector<CCryptoInfo> out = finder.containers();
    ASSERT_EQ(out.size(), 3u);

    // A pair takes path, pinRef and usage from the key, the certificate from the certificate
    // record, and a private key of keyLength zero bytes (128).
    EXPECT_EQ(last(out[0]), 0x3002);
    EXPECT_EQ(out[0].objectId, B);
    EXPECT_EQ(out[0].certificate, rsaTestKey(1024).certificate);
    EXPECT_EQ(out[0].certModulus, rsaTestKey(1024).modulus);
    EXPECT_EQ(out[0].privateKey, bytes(128, 0));
    EXPECT_EQ(out[0].pinRef, 0x11);
    EXPECT_EQ(out[0].usage, 2);
    EXPECT_TRUE(out[0].modulus.empty()) << "fields the pairing does not read keep their default";

    EXPECT_EQ(last(out[1]), 0x3001);
    EXPECT_EQ(out[1].objectId, A);
    EXPECT_TRUE(out[1].certificate.empty());
    EXPECT_TRUE(out[1].certModulus.empty());

    // keyLength 128 comes from the 1024-bit modulus (1024 / 8), not from the record's 77.
    EXPECT_EQ(last(out[2]), 0x1003);
    EXPECT_EQ(out[2].objectId, C);
    EXPECT_EQ(out[2].keyLength, 128);
    EXPECT_EQ(out[2].pinRef, 0);
    EXPECT_EQ(out[2].usage, 3);
    EXPECT_TRUE(out[2].privateKey.empty());
}

// Each key-certificate pair with equal identifiers gives its own container, in certificate order.
TEST(Pairing, EveryEqualPairMakesAContainer) {
    // One key, two certificates of its identifier.
    const ListFinder one({cert(A, 0x1001), cert(A, 0x1002, 2048)}, {key(A, 0x3001)});
    std::vector<CCryptoInfo> out = one.containers();
    ASSERT_EQ(out.size(), 2u);
    for (const CCryptoInfo& c : out) {
        EXPECT_EQ(last(c), 0x3001);
        EXPECT_EQ(c.pinRef, 0x11);
    }
    EXPECT_EQ(out[0].certificate, rsaTestKey(1024).certificate);
    EXPECT_EQ(out[1].certificate, rsaTestKey(2048).certificate);
    EXPECT_EQ(out[1].certModulus, rsaTestKey(2048).modulus);

    // Many to many, grouped by key in key order.
    const ListFinder many({cert(A, 0x1001), cert(B, 0x1002), cert(A, 0x1003, 2048)},
                          {key(A, 0x3001), key(A, 0x3002)});
    // Keys 3001 and 3002 (both A) each pair with the two A certificates, 1024 then 2048 bits: four
    // containers with modulus lengths 128, 256, 128, 256. Lone B follows as the fifth.
    out = many.containers();
    ASSERT_EQ(out.size(), 5u);
    const u16 keyOrder[] = {0x3001, 0x3001, 0x3002, 0x3002};
    const std::size_t modulusLength[] = {128, 256, 128, 256};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(last(out[i]), keyOrder[i]) << i;
        EXPECT_EQ(out[i].certModulus.size(), modulusLength[i]) << i;
    }
    EXPECT_EQ(last(out[4]), 0x1002);
    EXPECT_EQ(out[4].objectId, B);
}

// Two empty identifiers compare equal, so they pair; keyLength 256 gives 256 zero bytes of private
// key.
TEST(Pairing, EmptyIdentifiersAreEqual) {
    const ListFinder finder({cert({}, 0x1001)}, {key({}, 0x3001, 256)});
    const std::vector<CCryptoInfo> out = finder.containers();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(last(out[0]), 0x3001);
    EXPECT_EQ(out[0].privateKey, bytes(256, 0));
    EXPECT_FALSE(out[0].certificate.empty());
}

TEST(Pairing, LoneRecords) {
    // keyLength 256 gives a private key of 256 zero bytes; keyLength 0 gives none.
    const ListFinder keysOnly({}, {key(A, 0x3001, 256), key(B, 0x3002, 0)});
    std::vector<CCryptoInfo> out = keysOnly.containers();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].privateKey, bytes(256, 0));
    EXPECT_TRUE(out[0].certificate.empty());
    EXPECT_TRUE(out[1].privateKey.empty()) << "a key of length 0 stands for no private key";

    // A lone 2048-bit certificate gives keyLength 256 and pinRef 0.
    const ListFinder certsOnly({cert(A, 0x1001, 2048)}, {});
    out = certsOnly.containers();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].keyLength, 256);
    EXPECT_EQ(out[0].pinRef, 0);
    EXPECT_TRUE(out[0].privateKey.empty());

    EXPECT_TRUE(ListFinder({}, {}).containers().empty());
}

// A certificate whose modulus cannot be read (another algorithm's key, an empty or damaged
// file) takes no part: its key stands alone, and the other objects are paired as ever.
TEST(Pairing, ACertificateWithoutAModulusTakesNoPart) {
    CCryptoInfo broken = cert(A, 0x1001);
    broken.certificate = hex("30 03 02 01 01");
    CCryptoInfo empty = cert(B, 0x1005);
    empty.certificate.clear();

    // A certificate without a readable modulus does not even appear as a lone container.
    EXPECT_TRUE(ListFinder({broken}, {}).containers().empty());
    EXPECT_TRUE(ListFinder({broken, empty}, {}).containers().empty());

    std::vector<CCryptoInfo> out = ListFinder({broken}, {key(A, 0x3001)}).containers();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(last(out[0]), 0x3001);
    EXPECT_TRUE(out[0].certificate.empty());
    EXPECT_TRUE(out[0].certModulus.empty());
    EXPECT_EQ(out[0].privateKey, bytes(128, 0));

    // Among readable ones: the key of A goes with the readable certificate of A only, the
    // key of B stands alone, the readable lone certificate C stays.
    out = ListFinder({broken, cert(A, 0x1002, 2048), empty, cert(C, 0x1003)},
                     {key(A, 0x3001), key(B, 0x3002)})
              .containers();
    // Key A pairs only with the 2048-bit certificate, key B stands alone, and certificate C stays;
    // the broken and empty ones are dropped.
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(last(out[0]), 0x3001);
    EXPECT_EQ(out[0].certificate, rsaTestKey(2048).certificate);
    EXPECT_EQ(out[0].certModulus, rsaTestKey(2048).modulus);
    EXPECT_EQ(last(out[1]), 0x3002);
    EXPECT_TRUE(out[1].certificate.empty());
    EXPECT_EQ(last(out[2]), 0x1003);
    EXPECT_EQ(out[2].certModulus, rsaTestKey(1024).modulus);
}

// ---------------------------------------------------------------------------------------
// Attribute fields

template <typename Finder>
class Fields : public ::testing::Test {};
using FinderTypes = ::testing::Types<CJavaFinder, CMinsaFinder>;
// Both finder families run the same field tests against their static skip_field, get_field and
// valid_field.
TYPED_TEST_SUITE(Fields, FinderTypes);

TYPED_TEST(Fields, TheThirdFieldOfTheExample) {
    // Each field is a length byte followed by that many bytes: "02 41 42", then "01 07", then "03
    // 11 22 33". The first skip leaves "01 07 03 11 22 33", the second leaves "03 11 22 33", and
    // get_field keeps only the value "11 22 33".
    bytes buffer = hex("02 41 42 01 07 03 11 22 33");
    TypeParam::skip_field(buffer);
    EXPECT_EQ(buffer, hex("01 07 03 11 22 33"));
    TypeParam::skip_field(buffer);
    TypeParam::get_field(buffer);
    EXPECT_EQ(buffer, hex("11 22 33"));
}

// Length 00 gives an empty value, and bytes past a field are ignored. An empty buffer, or a length
// longer than what follows, is refused with 0x6281 by all three functions.
TYPED_TEST(Fields, LengthsAreHeldToTheBuffer) {
    struct Case {
        const char* buffer;
        const char* value;  // null: refused with 0x6281
    } cases[] = {
        {"00", ""},         {"00 AA", ""},   {"01 AA", "AA"}, {"02 AA BB CC", "AA BB"},
        {"", nullptr},      {"01", nullptr}, {"03 AA BB", nullptr}, {"FF", nullptr},
    };
    for (const Case& c : cases) {
        bytes got = hex(c.buffer);
        const int code = raised([&] { TypeParam::get_field(got); });
        bytes skipped = hex(c.buffer);
        const int skipCode = raised([&] { TypeParam::skip_field(skipped); });
        if (c.value) {
            EXPECT_EQ(code, NO_ERROR) << c.buffer;
            EXPECT_EQ(got, hex(c.value)) << c.buffer;
            EXPECT_EQ(skipCode, NO_ERROR) << c.buffer;
        } else {
            EXPECT_EQ(code, 0x6281) << c.buffer;
            EXPECT_EQ(skipCode, 0x6281) << c.buffer;
            EXPECT_EQ(skipped, hex(c.buffer)) << "a refused skip leaves the buffer";
        }
        EXPECT_EQ(raised([&] { TypeParam::valid_field(hex(c.buffer)); }), c.value ? NO_ERROR : 0x6281);
    }
}

// ---------------------------------------------------------------------------------------
// The search of an object directory

namespace {

// The object directory. in() builds the path of an object in it, or of file `file` inside that
// object when `file` is not 0.
const path OBJECTS = {0x3F00, 0x6666, 0x5000, 0x0220};
const bytes EXAMPLE_FIELDS = hex("02 41 42 01 07 03 11 22 33");

path in(u16 object, u16 file = 0) {
    path p = OBJECTS;
    p.push_back(object);
    if (file) p.push_back(file);
    return p;
}

// A card kept in memory. The adapter holds pointers to `fs` and `pin`, so the Token must outlive
// any finder built over it. A certificate object keeps the certificate in 0002 and the attributes
// in 0001; a key object has only 0001.
struct Token {
    MemoryFS fs;
    MemoryPin pin;
    CAdapter adapter() {
        CAdapter a;
        a.fs = &fs;
        a.pin = &pin;
        return a;
    }
    void certificate(u16 fid, const bytes& attributes, int bits = 1024) {
        fs.makeFile(in(fid, 0x0002), rsaTestKey(bits).certificate);
        fs.makeFile(in(fid, 0x0001), attributes);
    }
    void keyObject(u16 fid, const bytes& attributes) { fs.makeFile(in(fid, 0x0001), attributes); }
};

// A key's attribute file: six header bytes, the first chosen by the test, then the fields.
bytes keyFile(u8 header0, const bytes& fields) {
    bytes out = {header0, 0x00, 0x01, 0x02, 0x03, 0x04};
    out.insert(out.end(), fields.begin(), fields.end());
    return out;
}

// Builds the finder over the token and returns its containers in one expression, so the adapter's
// pointers stay valid throughout.
template <typename Finder>
std::vector<CCryptoInfo> search(Token& token) {
    return Finder(token.adapter()).containers();
}


}  // namespace

// Only 1001 (a certificate) and 3001 (a key) are taken as objects: 2001 with attributes, directory
// 0001 and plain file 0002 give nothing. The pair's pinRef 0x02 comes from the PIN facet's user
// path.
TEST(ObjectSearch, CertificatesAndKeysByTheirFids) {
    Token token;
    token.certificate(0x1001, EXAMPLE_FIELDS);
    token.keyObject(0x3001, keyFile(0x80, EXAMPLE_FIELDS));
    token.fs.makeDir(in(0x2001));
    token.fs.makeFile(in(0x2001, 0x0001), EXAMPLE_FIELDS);
    token.fs.makeDir(in(0x0001));
    token.fs.makeFile(in(0x0002), EXAMPLE_FIELDS);

    const std::vector<CCryptoInfo> out = search<CJavaFinder>(token);
    ASSERT_EQ(out.size(), 1u) << "the key and the certificate pair; 2001 and 0001 are no objects";
    EXPECT_EQ(out[0].path, in(0x3001));
    EXPECT_EQ(out[0].objectId, hex("11 22 33"));
    EXPECT_EQ(out[0].usage, 2);
    EXPECT_EQ(out[0].pinRef, 0x02);
    EXPECT_EQ(out[0].providerId, 0x1001);
    EXPECT_EQ(out[0].keyLength, 0) << "the facet learns it on select";
    EXPECT_EQ(out[0].certModulus, rsaTestKey(1024).modulus);

    // The card traffic: certificates first, then keys, the directory listed twice.
    const std::vector<std::string> expected = {
        "select 3F00 6666 5000 0220", "list 2",
        "select 3F00 6666 5000 0220 1001 0002", "info", "read offset=0 length=" +
            std::to_string(rsaTestKey(1024).certificate.size()),
        "select 3F00 6666 5000 0220 1001 0001", "info", "read offset=0 length=9",
        "select 3F00 6666 5000 0220", "list 2",
        "select 3F00 6666 5000 0220 3001 0001", "info", "read offset=0 length=15",
    };
    // Each file is selected, its size asked, then read whole. The key's 15 bytes are 6 header
    // bytes plus the 9 bytes of the fields.
    EXPECT_EQ(token.fs.calls(), expected);
}

// Java usage: header byte 80 gives 2 and 7F gives 1. A file shorter than the header (3003, 5
// bytes) or a missing one (3004) gives 0, yet still yields a container. Minsa gives 3 to every
// key.
TEST(ObjectSearch, KeyUsageByFamily) {
    Token token;
    token.keyObject(0x3001, keyFile(0x80, EXAMPLE_FIELDS));
    token.keyObject(0x3002, keyFile(0x7F, EXAMPLE_FIELDS));
    token.keyObject(0x3003, hex("80 00 00 00 00"));
    token.fs.makeDir(in(0x3004));

    const std::vector<CCryptoInfo> java = search<CJavaFinder>(token);
    const std::vector<CCryptoInfo> minsa = search<CMinsaFinder>(token);
    ASSERT_EQ(java.size(), 4u);
    ASSERT_EQ(minsa.size(), 4u);
    const u8 javaUsage[] = {2, 1, 0, 0};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(java[i].usage, javaUsage[i]) << i;
        EXPECT_EQ(minsa[i].usage, 3) << i;
        EXPECT_EQ(java[i].path, in(static_cast<u16>(0x3001 + i)));
        EXPECT_EQ(java[i].privateKey.size(), 0u);
    }
    // Keys that pair with nothing have no identifier when their file was too short.
    EXPECT_EQ(java[0].objectId, hex("11 22 33"));
    EXPECT_TRUE(java[2].objectId.empty());
    EXPECT_TRUE(java[3].objectId.empty());
}

// Only the third field gives the identifier: when it is missing, empty or runs past the end, the
// identifier is empty. Usage still comes from the header (80 gives 2, 00 gives 1), and fields
// after the third are ignored.
TEST(ObjectSearch, IdentifiersThatCannotBeRead) {
    struct Case {
        const char* what;
        bytes keyAttributes;
        bytes objectId;
        u8 javaUsage;
    } cases[] = {
        {"the header alone", keyFile(0x80, {}), {}, 2},
        {"a third field of length 0", keyFile(0x00, hex("01 AA 01 BB 00")), {}, 1},
        {"fields beyond the third", keyFile(0x00, hex("00 00 02 CC DD 01 EE")), hex("CC DD"), 1},
        {"a third field past the end", keyFile(0x80, hex("00 00 05 CC DD")), {}, 2},
        {"two fields only", keyFile(0x80, hex("01 AA 01 BB")), {}, 2},
    };
    for (const Case& c : cases) {
        Token token;
        token.keyObject(0x3001, c.keyAttributes);
        const std::vector<CCryptoInfo> out = search<CJavaFinder>(token);
        ASSERT_EQ(out.size(), 1u) << c.what;
        EXPECT_EQ(out[0].objectId, c.objectId) << c.what;
        EXPECT_EQ(out[0].usage, c.javaUsage) << c.what;
    }
}

// A directory without a certificate file is skipped. A certificate with missing or unreadable
// attributes stays, with an empty identifier; the third field "00" of 1004 is empty too. Its
// keyLength of 256 comes from the 2048-bit modulus.
TEST(ObjectSearch, CertificateObjectsThatCannotBeRead) {
    Token token;
    token.fs.makeDir(in(0x1001));  // no certificate file: left out
    token.fs.makeFile(in(0x1002, 0x0002), rsaTestKey(1024).certificate);  // no attributes
    token.certificate(0x1003, hex("02 41 42 01 07 09 11"));  // third field past the end
    token.certificate(0x1004, hex("00 00 00"), 2048);

    const std::vector<CCryptoInfo> out = search<CMinsaFinder>(token);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].path, in(0x1002));
    EXPECT_TRUE(out[0].objectId.empty());
    EXPECT_EQ(out[1].path, in(0x1003));
    EXPECT_TRUE(out[1].objectId.empty());
    EXPECT_EQ(out[2].path, in(0x1004));
    EXPECT_TRUE(out[2].objectId.empty());
    EXPECT_EQ(out[2].keyLength, 256);
    for (const CCryptoInfo& c : out) {
        EXPECT_EQ(c.pinRef, 0);
        EXPECT_EQ(c.usage, 3);
    }
}

TEST(ObjectSearch, CardFailuresEndOnlyWhatTheyTouch) {
    // No object directory: nothing, and no error.
    Token empty;
    EXPECT_TRUE(search<CJavaFinder>(empty).empty());

    // A failing list of the first walk leaves the keys of the second.
    Token token;
    token.certificate(0x1001, EXAMPLE_FIELDS);
    token.keyObject(0x3001, keyFile(0x80, EXAMPLE_FIELDS));
    // By the traffic above, call 2 is the listing of the certificate walk, so only certificates
    // are lost; the key walk lists again and finds 3001.
    token.fs.failCall(2, 0x6A82);
    std::vector<CCryptoInfo> out = search<CJavaFinder>(token);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].path, in(0x3001));

    // A user PIN that cannot be named leaves the key out.
    token.fs.clearCalls();
    // The first PIN call fails, so the key is dropped and the certificate remains alone, with
    // pinRef 0.
    token.pin.failCall(1, 0x6A88);
    out = search<CJavaFinder>(token);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].path, in(0x1001));
    EXPECT_EQ(out[0].pinRef, 0);

    // A read of the certificate that fails leaves it out; the key stays.
    token.fs.failCall(5, 0x6282);
    out = search<CJavaFinder>(token);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].path, in(0x3001));
    EXPECT_TRUE(out[0].certificate.empty());
}

// A certificate file from which no modulus can be read does not pair, even with equal identifiers:
// the key keeps its own identifier and gets no certificate.
TEST(ObjectSearch, ACertificateThatIsNoCertificateLeavesItsKeyAlone) {
    Token token;
    token.fs.makeFile(in(0x1001, 0x0002), hex("30 03 02 01 01"));
    token.fs.makeFile(in(0x1001, 0x0001), EXAMPLE_FIELDS);
    token.keyObject(0x3001, keyFile(0x80, EXAMPLE_FIELDS));
    const std::vector<CCryptoInfo> out = search<CJavaFinder>(token);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].path, in(0x3001));
    EXPECT_EQ(out[0].objectId, hex("11 22 33"));
    EXPECT_TRUE(out[0].certificate.empty());
}
