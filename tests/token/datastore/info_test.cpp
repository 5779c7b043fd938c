// DataStore and Gost token information: the status records cut at fixed offsets, the memory
// figures of the application manager with the status record as fallback, and Gost random
// bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "appinfo/info_datastore.h"
#include "appinfo/info_gost.h"
#include "applet_datastore.h"
#include "applet_gost.h"
#include "datastore_script.h"
#include "support/raised.h"
#include "support/scripted_sender.h"

using namespace libapdu;
using namespace datastore_script;
using namespace testing_support;

namespace {

// A DataStore status record of `length` data bytes: version 01 02 03, free memory 01 02 in
// the short field, the identifier 11..18 at 22 and 00 01 00 00 at 30, cut to `length`.
std::string statusRecord(std::size_t length) {
    // The buffer is made at least 34 bytes long so that every field can be written before the cut:
    // length 30 keeps the version and the identifier at 22..29 but drops 30..33, and length 0
    // leaves only the status word.
    bytes r(std::max<std::size_t>(length, 34), 0xEE);
    r[0] = 0x01, r[1] = 0x02, r[2] = 0x03;
    r[5] = 0x01, r[6] = 0x02;
    for (int i = 0; i < 8; ++i) r[22 + i] = static_cast<u8>(0x11 + i);
    r[30] = 0x00, r[31] = 0x01, r[32] = 0x00, r[33] = 0x00;
    r.resize(length);
    // The status word 90 00 is added after the cut, so even a record cut to nothing is a
    // successful answer.
    return toHex(join({r, hex("90 00")}));
}

// The manager's record of `dataLength` bytes: A = 2, B = 8, free 0x00012345.
std::string managerRecord(std::size_t dataLength) {
    // The 0x77 fill marks bytes the reader should ignore; A and B go little-endian at 16 and 20,
    // so dataLength must be at least 24.
    bytes r(dataLength, 0x77);
    const bytes a = hex("02 00 00 00"), b = hex("08 00 00 00"), free = hex("45 23 01 00");
    std::copy(a.begin(), a.end(), r.begin() + 16);
    std::copy(b.begin(), b.end(), r.begin() + 20);
    // The free figure fills the last four bytes, so its offset follows the length: with 44 data
    // bytes it lies at 40..43 and reads little-endian as 0x00012345.
    std::copy(free.begin(), free.end(), r.end() - 4);
    return toHex(join({r, hex("90 00")}));
}

// info is bound once the Transcript base, which supplies the card script and the applet, has been
// built.
struct DataStoreInfo : Transcript {
    IAppInfo& info = *applet.info();
};

}  // namespace

TEST(DataStoreInfo, StatusRecordLengths) {
    struct Case {
        std::size_t length;
        int code;
    };
    // Only records of exactly 30 or 34 data bytes are accepted; 32, 29 and 0 all raise 0x6281, so
    // a record is not read just as far as it goes.
    for (const Case& c : std::vector<Case>{{30, NO_ERROR}, {34, NO_ERROR}, {32, 0x6281}, {29, 0x6281}, {0, 0x6281}}) {
        DataStoreInfo t;
        // Two answers are scripted because version and id each send their own STATUS command.
        for (int i = 0; i < 2; ++i) t.card.expect(STATUS, statusRecord(c.length));
        bytes version, id;
        EXPECT_EQ(raised([&] { version = t.info.version(0); }), c.code) << c.length;
        EXPECT_EQ(raised([&] { id = t.info.id(2); }), c.code) << c.length;
        // After a raise the outputs stay empty, so only the accepted lengths are checked for
        // content.
        if (c.code != NO_ERROR) continue;
        EXPECT_EQ(version, hex("01 02 03"));
        EXPECT_EQ(id, hex("11 12 13 14 15 16 17 18"));
    }
}

TEST(DataStoreInfo, EveryNGivesTheSameBytes) {
    DataStoreInfo t;
    // Six answers for three values of n times two calls: n changes neither the command nor the
    // bytes returned.
    for (int i = 0; i < 6; ++i) t.card.expect(STATUS, statusRecord(30));
    for (u8 n : {0, 1, 2}) {
        EXPECT_EQ(t.info.version(n), hex("01 02 03"));
        EXPECT_EQ(t.info.id(n), hex("11 12 13 14 15 16 17 18"));
    }
}

TEST(DataStoreInfo, WithoutAManagerMemoryComesFromTheStatusRecord) {
    DataStoreInfo t;
    // The 6A 82 answer to the manager's SELECT sends memoryFree to the status record. Read
    // big-endian, the short field 01 02 gives 258 from 30 bytes, and the four-byte field 00 01 00
    // 00 at 30 gives 65536 from 34 bytes.
    t.card.expect(SELECT_MANAGER, "6A 82").expect(STATUS, statusRecord(30));
    EXPECT_EQ(t.info.memoryFree(), 258u);
    t.card.expect(SELECT_MANAGER, "6A 82").expect(STATUS, statusRecord(34));
    EXPECT_EQ(t.info.memoryFree(), 65536u);
    t.card.expect(SELECT_MANAGER, "6A 82").expect(STATUS, statusRecord(32));
    EXPECT_EQ(raised([&] { t.info.memoryFree(); }), 0x6281);
    t.card.expect(SELECT_MANAGER, "6A 82");
    // With no manager the total is the fixed 0xFFFFFFFF and only the SELECT goes out.
    EXPECT_EQ(t.info.memoryTotal(), 0xFFFFFFFFu);
}

TEST(DataStoreInfo, ManagerRecordLengths) {
    struct Case {
        std::size_t length;  // answer length, status word included
        bool managerFigure;
    };
    // Lengths include the status word, so the data is 42, 44, 56 and 58 bytes. Only 44 and 56 give
    // the manager's figures; the others leave the free figure to the status record and the total
    // at 0xFFFFFFFF.
    for (const Case& c : std::vector<Case>{{44, false}, {46, true}, {58, true}, {60, false}}) {
        DataStoreInfo t;
        t.card.expect(SELECT_MANAGER, OK)
            .expect(GET_FS_INFO, managerRecord(c.length - 2))
            .expect(SELECT_STORE, OK);
        // STATUS is scripted only in the fallback cases, and there only for memoryFree.
        if (!c.managerFigure) t.card.expect(STATUS, statusRecord(30));
        EXPECT_EQ(t.info.memoryFree(), c.managerFigure ? 0x00012345u : 258u) << c.length;

        t.card.expect(SELECT_MANAGER, OK)
            .expect(GET_FS_INFO, managerRecord(c.length - 2))
            .expect(SELECT_STORE, OK);
        // From A = 2 and B = 8 the expected total is 2 × 512 × 8 = 8192.
        EXPECT_EQ(t.info.memoryTotal(), c.managerFigure ? 2u * 512u * 8u : 0xFFFFFFFFu) << c.length;
    }
}

TEST(DataStoreInfo, AManagerThatRefusesItsRecordLeavesTheStoreSelected) {
    DataStoreInfo t;
    t.card.expect(SELECT_MANAGER, OK)
        .expect(GET_FS_INFO, "6A 88")
        .expect(SELECT_STORE, OK)
        .expect(STATUS, statusRecord(30));
    EXPECT_EQ(t.info.memoryFree(), 258u);
    // Only a failure to select the store again reaches the caller, once a second SELECT has
    // failed too.
    t.card.expect(SELECT_MANAGER, OK)
        .expect(GET_FS_INFO, managerRecord(44))
        .expect(SELECT_STORE, "6A 82")
        .expect(SELECT_STORE, "6A 82");
    EXPECT_EQ(raised([&] { t.info.memoryTotal(); }), 0x6A82);
}

// No exchange is scripted, so these answers come without the card. The calls this family does not
// offer raise 0xFACE.
TEST(DataStoreInfo, FixedAnswersSendNothing) {
    DataStoreInfo t;
    EXPECT_FALSE(t.info.isFips());
    EXPECT_EQ(t.info.color(), 0xFF);
    EXPECT_EQ(raised([&] { t.info.rnd(8); }), 0xFACE);
    EXPECT_EQ(raised([&] { t.info.value(1); }), 0xFACE);
    EXPECT_EQ(raised([&] { t.info.isMorvaneSMSupport(); }), 0xFACE);
}

namespace {

const char* const GOST_STATUS = "80 15 10 00 01 01";

// A Gost status record of `length` data bytes: version 01 02 03 04 at 1, free memory
// 0x1234 at 9, identifier 21..28 at 16.
std::string gostRecord(std::size_t length) {
    // Unlike statusRecord, this record is built at its final length and each field is written only
    // as far as it fits. Length 23 keeps just seven identifier bytes.
    bytes r(length, 0xEE);
    for (int i = 0; i < 4 && 1 + i < static_cast<int>(length); ++i) r[1 + i] = static_cast<u8>(1 + i);
    if (length > 10) r[9] = 0x12, r[10] = 0x34;
    for (std::size_t i = 0; i < 8 && 16 + i < length; ++i) r[16 + i] = static_cast<u8>(0x21 + i);
    return toHex(join({r, hex("90 00")}));
}

// Members are built in declaration order, so card exists before the applet takes its address, and
// the applet exists before info is taken from it.
struct GostInfo {
    ScriptedSender card;
    CAppletGost applet{&card};
    IAppInfo& info = *applet.info();
};

}  // namespace

TEST(GostInfo, StatusRecordOfAtLeast24Bytes) {
    for (std::size_t length : {24u, 30u, 23u}) {
        GostInfo t;
        for (int i = 0; i < 3; ++i) t.card.expect(GOST_STATUS, gostRecord(length));
        // 24 bytes is the shortest accepted record, the identifier ending at offset 23.
        const int code = length >= 24 ? NO_ERROR : 0x6281;
        bytes version, id;
        u32 free = 0;
        EXPECT_EQ(raised([&] { version = t.info.version(1); }), code) << length;
        EXPECT_EQ(raised([&] { id = t.info.id(2); }), code) << length;
        EXPECT_EQ(raised([&] { free = t.info.memoryFree(); }), code) << length;
        if (code != NO_ERROR) continue;
        EXPECT_EQ(version, hex("01 02 03 04"));
        EXPECT_EQ(id, hex("21 22 23 24 25 26 27 28"));
        EXPECT_EQ(free, 0x1234u);
    }
}

TEST(GostInfo, FixedAnswersSendNothing) {
    GostInfo t;
    EXPECT_FALSE(t.info.isFips());
    EXPECT_EQ(t.info.color(), 0xFF);
    EXPECT_EQ(t.info.memoryTotal(), 0xFFFFFFFFu);
    EXPECT_EQ(raised([&] { t.info.value(0); }), 0xFACE);
}

TEST(GostInfo, RandomBytesInOneCommand) {
    GostInfo t;
    // The count travels big-endian after Lc 02: 00 10 asks for 16 and 01 2C for 300. A count of 0
    // is still sent.
    t.card.expect("80 14 40 00 02 00 10 00", toHex(join({repeat(0xA5, 16), hex("90 00")})))
        .expect("80 14 40 00 02 00 00 00", OK)
        .expect("80 14 40 00 02 01 2C 00", toHex(join({repeat(0x01, 300), hex("90 00")})))
        .expect("80 14 40 00 02 00 10 00", toHex(join({repeat(0xA5, 15), hex("90 00")})))
        .expect("80 14 40 00 02 00 10 00", "6A 86");
    EXPECT_EQ(t.info.rnd(16), repeat(0xA5, 16));
    EXPECT_TRUE(t.info.rnd(0).empty());
    EXPECT_EQ(t.info.rnd(300).size(), 300u);
    // The fourth exchange answers 15 bytes to a request for 16, raising 0x6281 rather than
    // returning short. The fifth, refused with 6A 86, raises 0x6B00.
    EXPECT_EQ(raised([&] { t.info.rnd(16); }), 0x6281);
    EXPECT_EQ(raised([&] { t.info.rnd(16); }), 0x6B00);
    // A count that the two-byte field cannot carry is refused before anything is sent.
    EXPECT_EQ(raised([&] { t.info.rnd(0x10000); }), 0x6B00);
    // 2 to the 40th is refused as well, so the count is not cut down to a narrower width, which
    // would leave 0, before the check.
    EXPECT_EQ(raised([&] { t.info.rnd(1ull << 40); }), 0x6B00);
}
