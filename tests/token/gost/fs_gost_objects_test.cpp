// The Gost object and attribute commands, byte for byte, as the file system sends them and
// reads their answers.
#include <gtest/gtest.h>

#include "gost_applet_under_test.h"
#include "support/hex.h"
#include "support/raised.h"

using namespace libapdu;
using namespace gost_testing;
using namespace testing_support;

namespace {

// A file 3F00 / E00E / 0B00 / C001 / F001 of 64 bytes, stored in object 0410.
const std::string F001_PATH = "00 3F 0E E0 00 0B 01 C0 01 F0";

}  // namespace

// The answer is two bytes not read, a count, then a FID and a kind per object; only kind 04
// objects get a LIST ATTRIBUTES, in answer order, so 0411 of kind 05 sends nothing.
TEST(GostObjectList, ReadsKindFourRecordsInAnswerOrder) {
    struct Case {
        const char* name;
        const char* answer;
        std::vector<const char*> listed;
    } cases[] = {
        {"no objects", "00 00 00 90 00", {}},
        {"one object", "00 00 01 04 10 04 90 00", {"04 10"}},
        {"other kinds skipped", "00 00 03 04 10 04 04 11 05 04 12 04 90 00", {"04 10", "04 12"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GostTranscript t;
        t.expect(LIST_OBJECTS, c.answer);
        for (const char* fid : c.listed) t.expect(listAttributes(fid), "90 00");
        EXPECT_EQ(raised([&] { t.fs().select({0x3F00}); }), NO_ERROR);
    }
}

TEST(GostObjectList, MisshapenAnswersRaise6281AndLeaveTheCatalogueUnbuilt) {
    // Each answer's data disagrees with its count: no data, no count byte, a count of two over one
    // record, a spare byte after the record, and a record without its kind byte.
    for (const char* answer : {"90 00", "00 00 90 00", "00 00 02 04 10 04 90 00",
                               "00 00 01 04 10 04 00 90 00", "00 00 01 04 10 90 00"}) {
        SCOPED_TRACE(answer);
        GostTranscript t;
        t.expect(LIST_OBJECTS, answer);
        EXPECT_EQ(raised([&] { t.fs().select({0x3F00}); }), 0x6281);
        // Nothing was installed: the next select reads the card again.
        t.expect(LIST_OBJECTS, "00 00 00 90 00");
        EXPECT_EQ(raised([&] { t.fs().select({0xE00E}); }), NO_ERROR);
    }
}

TEST(GostAttributeList, RecordsOfTagLengthAndValue) {
    GostTranscript t;
    t.expect(LIST_OBJECTS, objectList({"04 10"}))
        .expect(listAttributes("04 10"),
                attributeRecord(CONTENT, "") + " " + attributeRecord(PATH, F001_PATH) + " " +
                    attributeRecord(SIZE, "00 40") + " 90 00");
    t.fs().select({0xE00E, 0x0B00, 0xC001, 0xF001});
    // The empty CONTENT record is skipped; with no LINK record read access is 0, and SIZE 00 40
    // gives 64.
    const CFileInfo info = t.fs().info();
    EXPECT_EQ(info.type, 1);
    EXPECT_EQ(info.size, 0x40);
    EXPECT_EQ(info.readAccess, 0);
    EXPECT_EQ(info.writeAccess, 2);
}

TEST(GostAttributeList, RecordsCutShortRaise6281) {
    // The first stops inside the four-byte tag, the second inside the two-byte length, and the
    // third declares two value bytes but holds one.
    for (const char* data : {"80 00 F1", "80 00 F1 1E 00", "80 00 F1 1E 00 02 00"}) {
        SCOPED_TRACE(data);
        GostTranscript t;
        t.expect(LIST_OBJECTS, objectList({"04 10"}))
            .expect(listAttributes("04 10"), std::string(data) + " 90 00");
        EXPECT_EQ(raised([&] { t.fs().select({}); }), 0x6281);
    }
}

TEST(GostAttributeSet, ShortAndExtendedLengthForms) {
    struct Case {
        u16 size;
        const char* lc;
    } cases[] = {{247, "FF"}, {248, "00 01 00"}, {0x0400, "00 04 08"}};
    // Lc counts the FID, four tag bytes, two length bytes and the value: 247 + 8 = 255 fits one
    // byte, 248 + 8 = 256 needs the extended form 00 01 00, and 0x0400 + 8 gives 00 04 08.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        GostTranscript t;
        const std::string path = "00 3F 0E E0 00 01";
        t.expect(LIST_OBJECTS, objectList({"04 10"}))
            .expect(listAttributes("04 10"),
                    attributeRecord(PATH, path) + " " +
                        attributeRecord(SIZE, testing_support::toHex({u8(c.size >> 8), u8(c.size)})) +
                        " 90 00");
        const bytes content(c.size, 0x5A);
        const std::string contentHex = testing_support::toHex(content);
        const bytes valueLength = {u8(c.size >> 8), u8(c.size)};
        // The write first reads the stored content, then stores it whole again with the tag low
        // byte first, 11 00 00 00, and a trailing 00.
        t.expect(getContent("04 10"),
                 "04 10 00 00 00 11 " + testing_support::toHex(valueLength) + " " +
                     testing_support::toHex(bytes(c.size, 0x00)) + " 90 00")
            .expect("80 13 30 00 " + std::string(c.lc) + " 04 10 11 00 00 00 " +
                        testing_support::toHex(valueLength) + " " + contentHex + " 00",
                    "90 00");
        t.fs().select({0xE00E, 0x0100});
        EXPECT_EQ(raised([&] { t.fs().write(content, 0); }), NO_ERROR);
    }
}

TEST(GostAttributeSet, TheSizeOfA64ByteFile) {
    GostTranscript t;
    // Numbers go low byte first: in the PATH value 3F00 and 0001 become 00 3F 01 00, and SIZE
    // becomes 61 01 00 00; Lc 0A is the FID, tag, length and the value 00 40.
    t.expect(LIST_OBJECTS, objectList({}))
        .expect(NEW_OBJECT, "04 10 90 00")
        .expect(setAttribute("04 10", PATH, "00 3F 01 00"), "90 00")
        .expect(setAttribute("04 10", "00000011", testing_support::toHex(bytes(64, 0))), "90 00")
        .expect("80 13 30 00 0A 04 10 61 01 00 00 00 02 00 40 00", "90 00");
    t.fs().select({});
    t.fs().create(0x0001, CFileInfo(1, 64, 0, 2));
}

TEST(GostAttributeGet, ValueFollowsAnEightByteHeader) {
    GostTranscript t;
    // Only the two length bytes at the end of the header are read back, so the header bytes AA BB
    // CC DD EE FF pass.
    t.expect(LIST_OBJECTS, objectList({"04 10"}))
        .expect(listAttributes("04 10"),
                attributeRecord(PATH, F001_PATH) + " " + attributeRecord(SIZE, "00 04") + " 90 00")
        .expect("80 13 20 00 06 04 10 11 00 00 00 00", "AA BB CC DD EE FF 00 04 01 02 03 04 90 00")
        .expect("80 13 20 00 06 04 10 11 00 00 00 00", "AA BB CC DD EE FF 00 90 00");
    t.fs().select({0xE00E, 0x0B00, 0xC001, 0xF001});
    bytes buffer(4);
    t.fs().read(buffer, 0);
    EXPECT_EQ(buffer, testing_support::hex("01 02 03 04"));
    // The second answer holds seven of the eight header bytes, so this read raises 6281.
    EXPECT_EQ(raised([&] { t.fs().read(buffer, 0); }), 0x6281);
}

TEST(GostObjectNew, AnAnswerWithoutTwoDataBytesRaises6281) {
    // Neither answer carries the two bytes of a FID: one has no data, and the other has one byte.
    for (const char* answer : {"90 00", "04 90 00"}) {
        SCOPED_TRACE(answer);
        GostTranscript t;
        t.expect(LIST_OBJECTS, objectList({})).expect(NEW_OBJECT, answer);
        t.fs().select({0xE00E});
        EXPECT_EQ(raised([&] { t.fs().create(0x0B00, CFileInfo(1, 0, 0, 2)); }), 0x6281);
        // No object is known, so none is removed; no entry was made.
        EXPECT_EQ(raised([&] { t.fs().select({0xE00E, 0x0B00}); }), 0x6A82);
    }
}
