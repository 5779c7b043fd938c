// The container finders of Velt tokens: the readers of certificate files, the name file and
// the key-size table, then each source of a plain token and the object directory of a FIPS
// one, whole, missing, short and malformed, over in-memory files.
#include <gtest/gtest.h>

#include "appcry/cry_velt_finder.h"
#include "support/memory_facets.h"
#include "support/raised.h"
#include "support/rsa_test_keys.h"
#include "velt_key_files.h"

using namespace libapdu;
using namespace crytest;
using namespace testing_support;

TEST(VeltCertificateFile, CertificateAndIdentifier) {
    struct Case {
        const char* what;
        bytes file;
        u16 fid;
        bool read;
        bytes certificate;
        bytes id;
    } cases[] = {
        {"length 84 00: 128 bytes", join({hex("00 00 84 00"), repeat(0x33, 128), trailerWithId(hex("41 42"))}),
         0x0001, true, repeat(0x33, 128), hex("41 42")},
        {"a trailer of 5 bytes", join({hex("00 00 06 00 AA BB 01 02 03 04 05")}), 0x0A07, true,
         hex("AA BB"), hex("07")},
        {"no trailer", hex("00 00 06 00 AA BB"), 0x0033, true, hex("AA BB"), hex("33")},
        {"6 trailer bytes, no 00 in them", hex("00 00 05 00 AA 01 02 03 04 05 06"), 0x0001, true,
         hex("AA"), {}},
        {"text without its closing 00", hex("00 00 05 00 AA 01 02 03 04 05 06 4B 45"), 0x0001,
         true, hex("AA"), {}},
        {"an identifier up to the end", hex("00 00 05 00 AA 01 02 03 04 05 06 4B 00 41 42"), 0x0001,
         true, hex("AA"), hex("41 42")},
        {"00 right after the six bytes", hex("00 00 05 00 AA 01 02 03 04 05 06 00 41 00 42"),
         0x0001, true, hex("AA"), hex("41")},
        {"an empty identifier", hex("00 00 05 00 AA 01 02 03 04 05 06 4B 00 00 42"), 0x0001, true,
         hex("AA"), {}},
        {"the six bytes may hold 00", hex("00 00 05 00 AA 00 00 00 00 00 00 4B 00 43"), 0x0001,
         true, hex("AA"), hex("43")},
        {"an empty certificate", hex("00 00 04 00"), 0x0012, true, {}, hex("12")},
        {"shorter than its header", hex("00 00 04"), 0x0001, false, {}, {}},
        {"shorter than its certificate", hex("00 00 08 00 AA BB CC"), 0x0001, false, {}, {}},
        {"a length below 4 wraps around", hex("00 00 03 00 AA BB CC"), 0x0001, false, {}, {}},
        {"a length of 0 wraps around", hex("00 00 00 00"), 0x0001, false, {}, {}},
        {"a length of FFFF", join({hex("00 00 FF FF"), repeat(0x01, 300)}), 0x0001, false, {}, {}},
    };
    // Rows use 00 00 where certificateFile writes 30 82, so those first two bytes do not decide
    // the read. The next word is the file's length, little-endian, with its four header bytes
    // included: 84 00 is 132, which is 4 bytes of header and 128 of certificate. A length below 4
    // wraps to a huge size, and FFFF needs 65531 bytes where 300 exist, so those reads fail.
    for (const Case& c : cases) {
        // Both outputs start as EE, so a successful read must overwrite them, and a row that
        // expects an empty identifier shows that the old value was cleared.
        bytes certificate = hex("EE");
        bytes id = hex("EE");
        // A trailer under six bytes gives the FID's low byte as identifier: 0A07 gives 07, and no
        // trailer with 0033 gives 33. From six bytes on, the six are skipped whatever they hold.
        // Then comes a text up to 00, then the identifier up to the next 00 or the end. Without
        // that closing 00 the identifier is empty.
        EXPECT_EQ(readVeltCertificateFile(c.file, c.fid, certificate, id), c.read) << c.what;
        // After a refused read the outputs are not compared, as no row states what they hold then.
        if (!c.read) continue;
        EXPECT_EQ(certificate, c.certificate) << c.what;
        EXPECT_EQ(id, c.id) << c.what;
    }
}

TEST(VeltKeySizes, EntriesOfTheTable) {
    // Entry k is the little-endian word at offset 2k. The rows show the word taken as is, times
    // eight when 0x4000 is set, with 0x8000 changing nothing. So 0080 gives 128, 4020 gives 32×8 =
    // 256, 8010 gives 16, C010 gives 128, and 4000 and 0000 give 0.
    const bytes table = sizeTable({0x0080, 0x4020, 0x4000, 0x0000, 0x4010, 0x00FF, 0x8010, 0xC010});
    const std::pair<u8, u16> rows[] = {
        {0, 128}, {1, 256}, {2, 0}, {3, 0}, {4, 128}, {5, 255}, {6, 16}, {7, 128}, {8, 0}, {255, 0},
    };
    // Numbers 8 and 255 lie past the eight entries and give 0, as an absent entry does.
    for (const auto& row : rows) EXPECT_EQ(veltKeyLength(table, row.first), row.second) << int(row.first);
    // An entry cut short by the end of the table is none.
    EXPECT_EQ(veltKeyLength(hex("80 00 20"), 1), 0);
    EXPECT_EQ(veltKeyLength({}, 0), 0);
}

TEST(VeltNameFile, IdentifiersOfKeyFiles) {
    struct Case {
        const char* names;
        u16 fid;
        int code;
        const char* id;
    } cases[] = {
        {"=AB&1001&2001", 0x1001, NO_ERROR, "AB"},
        {"=AB&1001&2001", 0x2001, NO_ERROR, "AB"},
        {"=AB&1001&2001", 0x1002, 0x6A82, nullptr},
        {"=A&1001=B&2001", 0x2001, NO_ERROR, "B"},
        {"=A&1001=B&2001", 0x1001, NO_ERROR, "A"},
        {"=&1001", 0x1001, NO_ERROR, ""},
        {"AB&1001", 0x1001, 0x6281, nullptr},
        {"=AB&100a", 0x100A, NO_ERROR, "AB"},
        {"=AB&100A", 0x100A, 0x6A82, nullptr},
        {"=x=y&1001", 0x1001, NO_ERROR, "y"},
        {"=AB&10011", 0x1001, NO_ERROR, "AB"},
        {"", 0x1001, 0x6A82, nullptr},
        {"&1001=AB", 0x1001, 0x6281, nullptr},
    };
    // The name file runs =identifier&FID&FID… The identifier taken is the text after the last =
    // before the matched FID, so =x=y&1001 gives y and =&1001 gives an empty one. FIDs are
    // compared as four lower-case hex digits at the start of each & part: 100a matches 0x100A,
    // 100A does not, and 10011 still matches 1001. Text before any = raises 6281; no match, an
    // empty file included, raises 6A82.
    for (const Case& c : cases) {
        bytes id;
        // raised gives the code the call threw, or NO_ERROR when it returned; id is compared only
        // on rows that expect one.
        EXPECT_EQ(raised([&] { id = veltContainerName(bytesOf(c.names), c.fid); }), c.code) << c.names;
        if (c.id) {
            EXPECT_EQ(id, bytesOf(c.id)) << c.names;
        }
    }
}

// ---------------------------------------------------------------------------------------
// The search of a plain token

namespace {

// One token's in-memory files and PIN, with the user PIN at 3F00 6666 0001; the finder asks that
// PIN for its path once per key file it keeps.
struct Token {
    testing_support::MemoryFS fs;
    testing_support::MemoryPin pin;
    Token() { pin.setUserPath({0x3F00, 0x6666, 0x0001}); }
    // The adapter holds pointers to the two members, so the Token must outlive every finder built
    // from it.
    CAdapter adapter() {
        CAdapter a;
        a.fs = &fs;
        a.pin = &pin;
        return a;
    }
    // Writes a certificate file whose DER is the test key of this many bits and whose trailer
    // carries id.
    void certificate(u16 fid, const bytes& id, int bits = 1024) {
        fs.makeFile(in(VELT_CERTIFICATES, {fid}), certificateFile(rsaTestKey(bits).certificate, trailerWithId(id)));
    }
    void sizes(const std::vector<u16>& entries) { fs.makeFile(in(VELT_RSA11, {0x1001}), sizeTable(entries)); }
    void names(const std::string& t) { fs.makeFile(in(VELT_CAPI, {0xECEC}), bytesOf(t)); }
    // The finder reads only the first byte, the key number (read length=1); the two zeros just pad
    // the file.
    void capiKey(u16 fid, u8 k) { fs.makeFile(in(VELT_CAPI, {fid}), {k, 0x00, 0x00}); }
    // The finder reads byte 11 alone, and the identifier is that byte plus one modulo 256. The key
    // number comes from the FID, not from this byte: 0501 is 0, 0504 is 3, 0500 is 255.
    void storeKey(u16 fid, u8 b) { fs.makeFile(in(VELT_LKEYS, {fid}), objectStoreKeyFile(b)); }
    // A token with every source: certificates A and B, CAPI keys of A (number 1) and C
    // (number 2), an object-store key of identifier 05 (number 3).
    void full() {
        certificate(0x0001, bytesOf("A"));
        certificate(0x0002, bytesOf("B"), 2048);
        // Sizes for key numbers 0 to 3 are 0, 128, 256 and 128. So CAPI number 1 is 128 bytes,
        // number 2 is 256, and object-store key 0504, number 3, is 128.
        sizes({0x0000, 0x4010, 0x4020, 0x0080});
        // Names A for key file 1001 and C for 2001; only A has a certificate, so A pairs and C
        // stands alone.
        names("=A&1001=C&2001");
        capiKey(0x1001, 1);
        capiKey(0x2001, 2);
        storeKey(0x0504, 0x04);
    }
    // Builds a new finder each time, so every call reads the files again and adds to the recorded
    // calls.
    std::vector<CCryptoInfo> search() { return CVelt4Finder(adapter()).containers(); }
    std::vector<path> paths() {
        std::vector<path> out;
        for (const CCryptoInfo& c : search()) out.push_back(c.path);
        return out;
    }
};

// A certificate container's path is its file; a key container's path is its key file with the key
// number appended.
const path CERT_A = in(VELT_CERTIFICATES, {0x0001});
const path CERT_B = in(VELT_CERTIFICATES, {0x0002});
const path KEY_A = in(VELT_CAPI, {0x1001, 0x0001});
const path KEY_C = in(VELT_CAPI, {0x2001, 0x0002});
const path KEY_05 = in(VELT_LKEYS, {0x0504, 0x0003});

}  // namespace

TEST(Velt4Finder, EverySource) {
    Token t;
    t.full();
    const std::vector<CCryptoInfo> out = t.search();
    ASSERT_EQ(out.size(), 4u);
    // The pair A, then the lone keys in the order of the passes, then the lone certificate.
    EXPECT_EQ(out[0].path, KEY_A);
    // The pair takes certificate A's DER and modulus, and its length of 128 bytes comes from size
    // entry 1.
    EXPECT_EQ(out[0].certificate, rsaTestKey(1024).certificate);
    EXPECT_EQ(out[0].certModulus, rsaTestKey(1024).modulus);
    EXPECT_EQ(out[0].keyLength, 128);
    // The private key is a zero block as long as the key.
    EXPECT_EQ(out[0].privateKey, bytes(128, 0x00));
    // pinRef 01 follows the user PIN path ending in 0001.
    EXPECT_EQ(out[0].pinRef, 0x01);
    EXPECT_EQ(out[0].objectId, bytesOf("A"));
    EXPECT_EQ(out[1].path, KEY_C);
    EXPECT_EQ(out[1].keyLength, 256);
    EXPECT_EQ(out[1].objectId, bytesOf("C"));
    EXPECT_EQ(out[2].path, KEY_05);
    EXPECT_EQ(out[2].keyLength, 128);
    EXPECT_EQ(out[2].objectId, hex("05"));
    // A lone certificate takes its length from its own modulus, 256 bytes for the 2048-bit key,
    // and has no PIN reference or private key.
    EXPECT_EQ(out[3].path, CERT_B);
    EXPECT_EQ(out[3].keyLength, 256);
    EXPECT_EQ(out[3].pinRef, 0);
    EXPECT_TRUE(out[3].privateKey.empty());
    // Every container, pair or lone, has provider 1001 and usage 3.
    for (const CCryptoInfo& c : out) {
        EXPECT_EQ(c.providerId, 0x1001);
        EXPECT_EQ(c.usage, 3);
    }

    // The files read, in order: certificates, the names, the sizes, then the two passes,
    // the user's PIN reference asked for each key file.
    const std::vector<std::string> expected = {
        "select 3F00 6666 1002", "list 1",
        "select 3F00 6666 1002 0001", "info", "read offset=0 length=" + std::to_string(t.fs.content(CERT_A).size()),
        "select 3F00 6666 1002 0002", "info", "read offset=0 length=" + std::to_string(t.fs.content(CERT_B).size()),
        "select 3F00 6666 6000 ECEC", "info", "read offset=0 length=14",
        "select 3F00 6666 1001 1001", "info", "read offset=0 length=8",
        "select 3F00 6666 6000", "list 1",
        "select 3F00 6666 6000 1001", "read offset=0 length=1",
        "select 3F00 6666 6000 2001", "read offset=0 length=1",
        "select 3F00 6666 5000 0201", "list 1",
        "select 3F00 6666 5000 0201 0504", "read offset=11 length=1",
    };
    // Each certificate and each of the two tables is selected, sized by info and read whole: 14
    // bytes for the name file, 8 (four words) for the size table. Key files are never sized; a
    // CAPI file gives one byte, an object-store file byte 11. The ECEC name file sits in the CAPI
    // directory but is not read as a key.
    EXPECT_EQ(t.fs.calls(), expected);
    // One pathUser question per key file kept: 1001, 2001 and 0504.
    EXPECT_EQ(t.pin.calls(), std::vector<std::string>(3, "pathUser"));
}

TEST(Velt4Finder, FileRanges) {
    Token t;
    t.sizes({0x4010, 0x4010, 0x4010});
    t.names("=A&1001&0abc&3001&2fff");
    t.certificate(0x0FFF, bytesOf("Q"));
    t.certificate(0x1000, bytesOf("A"));  // not a certificate file
    t.capiKey(0x1001, 1);
    t.capiKey(0x2FFF, 2);
    t.capiKey(0x0ABC, 1);  // not a key file
    t.capiKey(0x3001, 1);
    t.storeKey(0x0501, 0x10);
    t.storeKey(0x0600, 0x10);  // not an object-store key
    t.storeKey(0x0502, 0x11);
    // Only FIDs in the ranges these rows mark count. As CAPI keys, 1001 and 2FFF count but not
    // 0ABC or 3001, though all four are named. As a certificate, 0FFF counts but not 1000. As
    // object-store keys, 0501 and 0502 count but not 0600. Lone keys come CAPI first, then object
    // store, then the lone certificate.
    EXPECT_EQ(t.paths(), (std::vector<path>{in(VELT_CAPI, {0x1001, 1}), in(VELT_CAPI, {0x2FFF, 2}),
                                            in(VELT_LKEYS, {0x0501, 0}), in(VELT_LKEYS, {0x0502, 1}),
                                            in(VELT_CERTIFICATES, {0x0FFF})}));
}

TEST(Velt4Finder, KeyNumbersOfObjectStoreFiles) {
    // FID 0501 holds key number 0, 0500 number 255; their size entries decide.
    std::vector<u16> entries(256, 0x0000);
    // Only key numbers 0 and 255 have sizes: 4010 is 128 bytes and 4020 is 256.
    entries[0] = 0x4010;
    entries[255] = 0x4020;
    Token t;
    t.sizes(entries);
    t.storeKey(0x0500, 0xFF);
    t.storeKey(0x0501, 0x00);
    t.storeKey(0x0502, 0x00);  // entry 1 is 0: no key
    const std::vector<CCryptoInfo> out = t.search();
    ASSERT_EQ(out.size(), 2u);
    // Key number FF takes the 256-byte entry, and its byte 11 of FF wraps to identifier 00.
    EXPECT_EQ(out[0].path, in(VELT_LKEYS, {0x0500, 0xFF}));
    EXPECT_EQ(out[0].keyLength, 256);
    EXPECT_EQ(out[0].objectId, hex("00")) << "(FF + 1) mod 256";
    EXPECT_EQ(out[1].path, in(VELT_LKEYS, {0x0501, 0x00}));
    EXPECT_EQ(out[1].objectId, hex("01"));
}

TEST(Velt4Finder, MissingSources) {
    struct Case {
        const char* what;
        path removed;
        std::vector<path> expected;
    } cases[] = {
        {"no certificate directory", VELT_CERTIFICATES, {KEY_A, KEY_C, KEY_05}},
        {"no name file", in(VELT_CAPI, {0xECEC}), {KEY_05, CERT_A, CERT_B}},
        {"no size table: no key at all", in(VELT_RSA11, {0x1001}), {CERT_A, CERT_B}},
        {"no object-store directory", VELT_LKEYS, {KEY_A, KEY_C, CERT_B}},
    };
    // Each row deletes one part of a full token. Without the name file no CAPI key is kept, so
    // certificate A loses its partner. Without the size table no key of either kind is kept. A
    // missing directory leaves the other passes whole.
    for (const Case& c : cases) {
        Token t;
        t.full();
        // Selecting and then removing deletes that file or directory from the in-memory files.
        t.fs.select(c.removed);
        t.fs.remove();
        EXPECT_EQ(t.paths(), c.expected) << c.what;
    }

    // A name file without its directory's listing ends the search for keys: neither pass.
    Token t;
    t.full();
    // The sixteenth call lists the CAPI directory.
    t.fs.failCall(16, 0x6A82);
    EXPECT_EQ(t.paths(), (std::vector<path>{CERT_A, CERT_B}));
    EXPECT_EQ(t.fs.calls()[15], "list 1");
}

TEST(Velt4Finder, ShortAndMalformedFiles) {
    struct Case {
        const char* what;
        path p;
        bytes content;
        std::vector<path> expected;
        // The identifier that a container of this path has, when the row says.
        path checked;
        bytes checkedId;
    } cases[] = {
        {"a certificate file shorter than its header", CERT_A, hex("00 00 84"),
         {KEY_A, KEY_C, KEY_05, CERT_B}, {}, {}},
        {"a certificate file shorter than its certificate", CERT_A, hex("00 00 84 00 30 82"),
         {KEY_A, KEY_C, KEY_05, CERT_B}, {}, {}},
        {"a trailer of 5 bytes: the FID's low byte", CERT_A,
         certificateFile(rsaTestKey(1024).certificate, hex("01 02 03 04 05")),
         {KEY_A, KEY_C, KEY_05, CERT_A, CERT_B}, CERT_A, hex("01")},
        {"an empty CAPI key file", in(VELT_CAPI, {0x1001}), {}, {KEY_C, KEY_05, CERT_A, CERT_B}, {}, {}},
        {"a CAPI key of a number without a size", in(VELT_CAPI, {0x1001}), {0x00},
         {KEY_C, KEY_05, CERT_A, CERT_B}, {}, {}},
        {"a CAPI key of a number past the table", in(VELT_CAPI, {0x1001}), {0x09},
         {KEY_C, KEY_05, CERT_A, CERT_B}, {}, {}},
        {"a name file that names nothing", in(VELT_CAPI, {0xECEC}), bytesOf("=Z&1234"),
         {KEY_A, KEY_C, KEY_05, CERT_A, CERT_B}, KEY_A, {}},
        {"a name file without =", in(VELT_CAPI, {0xECEC}), bytesOf("A&1001"),
         {KEY_A, KEY_C, KEY_05, CERT_A, CERT_B}, KEY_A, {}},
        {"a short size table", in(VELT_RSA11, {0x1001}), hex("00 00 10 40 20"), {KEY_A, CERT_B}, {}, {}},
        {"an empty size table", in(VELT_RSA11, {0x1001}), {}, {CERT_A, CERT_B}, {}, {}},
        {"a short object-store key file", in(VELT_LKEYS, {0x0504}), hex("00 01 02"),
         {KEY_A, KEY_C, KEY_05, CERT_B}, KEY_05, {}},
    };
    // A broken certificate drops only itself, and KEY_A stays as a lone key. A five-byte trailer
    // reads identifier 01, which no name matches, so A splits into a lone key and a lone
    // certificate. A name file that names nothing, or lacks =, leaves KEY_A with an empty
    // identifier. The five-byte table keeps entry 1 only (entry 2 is cut short), so numbers 2 and
    // 3 go. A short object-store file keeps its key with no identifier.
    for (const Case& c : cases) {
        Token t;
        t.full();
        // Overwrites the file that full() wrote at this path with the row's content.
        t.fs.makeFile(c.p, c.content);
        const std::vector<CCryptoInfo> out = t.search();
        std::vector<path> paths;
        for (const CCryptoInfo& r : out) {
            paths.push_back(r.path);
            // An empty checked path means the row asserts no identifier.
            if (!c.checked.empty() && r.path == c.checked) {
                EXPECT_EQ(r.objectId, c.checkedId) << c.what;
            }
        }
        EXPECT_EQ(paths, c.expected) << c.what;
    }
}

TEST(Velt4Finder, KeysWithoutAUserReferenceAreLeftOut) {
    Token t;
    t.full();
    // PIN failCall counts pathUser questions: the first and third belong to key files 1001 and
    // 0504, so KEY_A and KEY_05 go and certificate A is left alone.
    t.pin.failCall(1, 0x6A88);
    t.pin.failCall(3, 0x6A88);
    EXPECT_EQ(t.paths(), (std::vector<path>{KEY_C, CERT_A, CERT_B}));
}

TEST(Velt4Finder, CertificatesWithoutAModulusTakeNoPart) {
    Token t;
    t.full();
    // The lone certificate B and the certificate of A hold no RSA key: B goes, and A's key
    // stands alone behind the other keys' containers.
    t.fs.makeFile(CERT_B, certificateFile(hex("30 03 02 01 01"), trailerWithId(bytesOf("B"))));
    t.fs.makeFile(CERT_A, certificateFile({}, trailerWithId(bytesOf("A"))));
    const std::vector<CCryptoInfo> out = t.search();
    std::vector<path> paths;
    for (const CCryptoInfo& c : out) paths.push_back(c.path);
    EXPECT_EQ(paths, (std::vector<path>{KEY_A, KEY_C, KEY_05}));
    ASSERT_EQ(out.size(), 3u);
    // The key keeps its size-table length, so its zero private key is still 128 bytes, though no
    // certificate joins it.
    EXPECT_TRUE(out[0].certificate.empty());
    EXPECT_EQ(out[0].privateKey, bytes(128, 0x00));
}

TEST(Velt4Finder, NothingOnTheToken) {
    Token t;
    // With no directory at all, every source is missing and the search returns an empty list.
    EXPECT_TRUE(t.search().empty());
}

// ---------------------------------------------------------------------------------------
// The search of a FIPS token

namespace {

// Object fid's directory in the FIPS object directory; a nonzero file adds that file under it.
path object(u16 fid, u16 file = 0) {
    path p = in(VELT_OBJECTS, {fid});
    if (file) p.push_back(file);
    return p;
}

}  // namespace

TEST(Velt4FipsFinder, Fields) {
    bytes buffer = hex("00 01 02 AA BB 02 03 11 22 33");
    // The dropped 00 is the single byte that a certificate's attribute file puts before its first
    // field, so the buffer now starts at a field.
    buffer.erase(buffer.begin());
    // A field is a lead byte, a length byte and that many value bytes. skip_field drops the first
    // field, here 01 02 AA BB. get_field then replaces the buffer with the next field's value, so
    // 02 03 11 22 33 leaves 11 22 33.
    CVelt4FipsFinder::skip_field(buffer);
    CVelt4FipsFinder::get_field(buffer);
    EXPECT_EQ(buffer, hex("11 22 33"));

    struct Case {
        const char* buffer;
        const char* value;  // null: refused with 0x6281
    } cases[] = {
        {"00 00", ""}, {"07 01 AA", "AA"}, {"07 02 AA BB CC", "AA BB"}, {"", nullptr},
        {"07", nullptr}, {"07 02 AA", nullptr}, {"07 FF", nullptr}, {"00 00 00", ""},
    };
    // Both calls refuse the same rows: empty, a lead byte alone, a length past the end (02 over
    // one byte, FF over none). Bytes after the value are ignored, and a zero length gives an empty
    // value.
    for (const Case& c : cases) {
        bytes got = hex(c.buffer);
        EXPECT_EQ(raised([&] { CVelt4FipsFinder::get_field(got); }), c.value ? NO_ERROR : 0x6281) << c.buffer;
        if (c.value) {
            EXPECT_EQ(got, hex(c.value)) << c.buffer;
        }
        bytes skipped = hex(c.buffer);
        EXPECT_EQ(raised([&] { CVelt4FipsFinder::skip_field(skipped); }), c.value ? NO_ERROR : 0x6281);
    }
}

TEST(Velt4FipsFinder, ObjectsAndTheirIdentifiers) {
    testing_support::MemoryFS fs;
    testing_support::MemoryPin pin;
    // The user PIN path ending in 0011 gives each container pinRef 11.
    pin.setUserPath({0x3F00, 0x6666, 0x5000, 0x0011});
    CAdapter a;
    a.fs = &fs;
    a.pin = &pin;

    fs.makeFile(object(0x1001, 0x0002), rsaTestKey(1024).certificate);
    // Certificate attributes: one byte, a field AA BB, then the identifier field 11 22 33, which
    // key 3001 shares.
    fs.makeFile(object(0x1001, 0x0001), hex("00 01 02 AA BB 02 03 11 22 33"));
    fs.makeFile(object(0x3001, 0x0001), fipsKeyAttributes(hex("11 22 33")));
    // Four fields only; five bytes; no file: listed without identifiers, all three.
    fs.makeFile(object(0x3002, 0x0001), hex("80 00 00 00 00 00 0F 01 01 0F 01 02 0F 01 03 0F 01 04"));
    fs.makeFile(object(0x3003, 0x0001), hex("80 00 00 00 00"));
    fs.makeDir(object(0x3004));
    // A certificate without attributes: listed without identifier; one without its DER: not.
    fs.makeFile(object(0x1002, 0x0002), rsaTestKey(2048).certificate);
    fs.makeFile(object(0x1003, 0x0001), hex("00 01 02 AA BB 02 03 11 22 33"));
    // Not objects of either kind.
    fs.makeFile(object(0x0FFF, 0x0001), fipsKeyAttributes(hex("11 22 33")));
    fs.makeFile(object(0x2000, 0x0001), fipsKeyAttributes(hex("11 22 33")));
    fs.makeFile(object(0x4000, 0x0001), fipsKeyAttributes(hex("11 22 33")));

    const std::vector<CCryptoInfo> out = CVelt4FipsFinder(a).containers();
    // Keys and certificates without identifiers pair, as two empty identifiers are equal.
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].path, object(0x3001));
    EXPECT_EQ(out[0].objectId, hex("11 22 33"));
    EXPECT_EQ(out[0].certModulus, rsaTestKey(1024).modulus);
    // Every FIPS key reports 128 bytes, even those paired with the 2048-bit certificate.
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(out[i].keyLength, 128) << i;
        EXPECT_EQ(out[i].privateKey, bytes(128, 0x00)) << i;
        EXPECT_EQ(out[i].pinRef, 0x11) << i;
        EXPECT_EQ(out[i].usage, 3) << i;
    }
    // Keys 3002 to 3004 each pair with certificate 1002, so one certificate sits in three
    // containers. Certificate 1003 has no DER and appears nowhere.
    for (std::size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(out[i].path, object(static_cast<u16>(0x3001 + i))) << i;
        EXPECT_TRUE(out[i].objectId.empty()) << i;
        EXPECT_EQ(out[i].certificate, rsaTestKey(2048).certificate) << i;
    }
}

TEST(Velt4FipsFinder, WithoutTheObjectDirectoryOrWithACertificateWithoutAModulus) {
    testing_support::MemoryFS fs;
    testing_support::MemoryPin pin;
    CAdapter a;
    a.fs = &fs;
    a.pin = &pin;
    // With no object directory the search returns empty.
    EXPECT_TRUE(CVelt4FipsFinder(a).containers().empty());
    // A certificate that holds no RSA key is left out; the key of its identifier stands alone.
    fs.makeFile(object(0x1001, 0x0002), hex("30 03 02 01 01"));
    fs.makeFile(object(0x1001, 0x0001), fipsCertificateAttributes(hex("11 22 33")));
    EXPECT_TRUE(CVelt4FipsFinder(a).containers().empty());
    fs.makeFile(object(0x3001, 0x0001), fipsKeyAttributes(hex("11 22 33")));
    // Once the key is added it comes back alone, with the identifier from its attributes and no
    // certificate.
    const std::vector<CCryptoInfo> out = CVelt4FipsFinder(a).containers();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].path, object(0x3001));
    EXPECT_EQ(out[0].objectId, hex("11 22 33"));
    EXPECT_TRUE(out[0].certificate.empty());
}
