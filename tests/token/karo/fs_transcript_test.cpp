// The Karo file system against transcripts: the counted path of SELECT with 3F00 always in
// front, the 8-byte record and the access bytes it gives, the 6-byte create descriptors, the
// delete of the current object, the one-shot listing and the chunked READ and WRITE, each
// with the card's own status words for missing, existing and refused objects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "karo_script.h"
#include "support/raised.h"

using namespace libapdu;
using namespace karotest;
using namespace testing_support;

namespace {

bool same(const CFileInfo& a, const CFileInfo& b) {
    return a.type == b.type && a.size == b.size && a.readAccess == b.readAccess &&
           a.writeAccess == b.writeAccess;
}

}  // namespace

TEST(KaroSelect, PathsGoCountedLowByteFirstWithTheMasterFileInFront) {
    struct Case {
        path p;
        std::string command;
    };
    const std::vector<Case> cases = {
        {{0x8000, 0xAAAA}, "00 A4 00 00 08 00 03 00 3F 00 80 AA AA 08"},
        {{0x3F00, 0x8000, 0xAAAA}, "00 A4 00 00 08 00 03 00 3F 00 80 AA AA 08"},
        {{}, SELECT_MF},
        {{0x3F00}, SELECT_MF},
        {{0xE00E, 0x0B00, 0x0102, 0xF001}, "00 A4 00 00 0C 00 05 00 3F 0E E0 00 0B 02 01 01 F0 08"},
    };
    for (const Case& c : cases) {
        Karo k;
        k.select(c.p, c.command, fileRecord("10 00"));
        EXPECT_TRUE(same(k.applet.fs()->info(), CFileInfo(1, 0x10, 0, 1))) << c.command;
    }
}

TEST(KaroSelect, TheRecordGivesKindSizeAndAccessFromTheUserPin) {
    struct Case {
        std::string record;
        CFileInfo expected;
    };
    const std::vector<Case> cases = {
        // A directory: free to read, written under the user PIN, size as the record says.
        {"00 3F 02 00 34 12 00 00 00 90", {2, 0x1234, 0, 1}},
        {"00 3F 02 5A 00 00 00 00 00 90", {2, 0, 0, 1}},
        {"01 F0 01 00 00 01 00 00 00 90", {1, 0x0100, 0, 1}},
        {"01 F0 01 5A 00 01 00 00 00 90", {1, 0x0100, 1, 1}},
        // Any kind other than 02 is a file.
        {"01 F0 07 01 FF FF 00 00 00 90", {1, 0xFFFF, 1, 1}},
    };
    for (const Case& c : cases) {
        Karo k;
        k.select({0x0001}, "00 A4 00 00 06 00 02 00 3F 01 00 08", c.record);
        EXPECT_TRUE(same(k.applet.fs()->info(), c.expected)) << c.record;
    }
}

// A select the card refused to carry out leaves the current object as it was. One that it
// carried out, or may have (a success whose record cannot be read, an answer without a status
// word), leaves nothing current: whatever acts on the card's current object is refused until
// the next select.
TEST(KaroSelect, RefusalsLeaveTheCurrentObjectAsItWas) {
    struct Case {
        std::string answer;
        int code;
        bool stays;
    };
    const std::vector<Case> cases = {
        {"07 64", 0x6A82, true},                          // the card's word for a missing object
        {"86 6F", 0x6A82, true},                          // the family's other not-found word
        {"82 69", 0x6900, true},
        {"00 6F", 0x6F00, false},
        {"01 F0 01 00 10 00 00 00 00 00 90", 0x6281, false},  // 9 data bytes
        {"01 F0 01 00 10 00 00 00 90", 0x6281, false},        // 7 data bytes
        {"00 90", 0x6281, false},
        {"90", 0xFFFF, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        Karo k;
        k.select({}, SELECT_MF, dirRecord());
        k.card.expect("00 A4 00 00 06 00 02 00 3F 01 F0 08", c.answer);
        EXPECT_EQ(raised([&] { k.applet.fs()->select({0xF001}); }), c.code);
        if (c.stays) {
            EXPECT_TRUE(same(k.applet.fs()->info(), CFileInfo(2, 0, 0, 1)));
        } else {
            EXPECT_EQ(raised([&] { k.applet.fs()->info(); }), 0x6900);
            EXPECT_EQ(raised([&] { k.applet.fs()->remove(); }), 0x6900);
            EXPECT_EQ(raised([&] { k.applet.fs()->create(0xF002, CFileInfo(1, 1, 0, 1)); }), 0x6900);
        }
    }
}

TEST(KaroSelect, APathTheOneByteLcCannotCountIsRefusedBeforeSending) {
    Karo k;
    // 126 FIDs with 3F00: Lc = 2 * 126 + 2 = 254.
    const path longest(125, 0x0101);
    bytes command = hex("00 A4 00 00 FE 00 7E 00 3F");
    for (std::size_t i = 0; i < longest.size(); ++i) command << hex("01 01");
    command << 0x08;
    k.card.expect(command, hex(fileRecord("00 00")));
    k.applet.fs()->select(longest);

    EXPECT_EQ(raised([&] { k.applet.fs()->select(path(126, 0x0101)); }), 0x6B00);
    EXPECT_EQ(raised([&] { k.applet.fs()->select(path(4000, 0x0101)); }), 0x6B00);
}

TEST(KaroCreate, DescriptorsForFilesAndDirectories) {
    struct Case {
        u16 fid;
        CFileInfo info;
        std::string command;
    };
    const std::vector<Case> cases = {
        {0x0B00, {1, 0x0123, 0, 2}, "00 E0 00 00 06 01 00 23 01 00 0B 00"},
        {0xF001, {1, 0x0200, 1, 1}, "00 E0 00 00 06 01 01 00 02 01 F0 00"},
        // A directory carries neither access nor size.
        {0x8000, {2, 0x0040, 7, 1}, "00 E0 00 00 06 02 00 00 00 00 80 00"},
    };
    for (const Case& c : cases) {
        Karo k;
        k.select({}, SELECT_MF, dirRecord());
        k.card.expect(c.command, OK);
        k.applet.fs()->create(c.fid, c.info);
    }
}

TEST(KaroCreate, RefusalsBeforeAndAfterSending) {
    Karo k;
    for (u16 fid : {0x0000, 0xFFFF, 0x3FFF, 0x3F00})
        EXPECT_EQ(raised([&] { k.applet.fs()->create(fid, CFileInfo(1, 1, 0, 1)); }), 0x6900);
    for (u8 type : {0, 3, 4})
        EXPECT_EQ(raised([&] { k.applet.fs()->create(0x0101, CFileInfo(type, 1, 0, 1)); }), 0xFACE);
    // Nothing selected yet: nothing tells which directory the card would create in.
    EXPECT_EQ(raised([&] { k.applet.fs()->create(0x0101, CFileInfo(1, 1, 0, 1)); }), 0x6900);

    k.select({}, SELECT_MF, dirRecord());
    k.card.expect("00 E0 00 00 06 02 00 00 00 00 80 00", "08 64")
        .expect("00 E0 00 00 06 01 00 00 40 01 01 00", "01 64")
        .expect("00 E0 00 00 06 01 00 00 40 01 01 00", "82 69");
    EXPECT_EQ(raised([&] { k.applet.fs()->create(0x8000, CFileInfo(2, 0, 0, 1)); }), 0x6A89);
    EXPECT_EQ(raised([&] { k.applet.fs()->create(0x0101, CFileInfo(1, 0x4000, 0, 1)); }), 0x6400);
    EXPECT_EQ(raised([&] { k.applet.fs()->create(0x0101, CFileInfo(1, 0x4000, 0, 1)); }), 0x6900);
}

TEST(KaroRemove, DeletesTheCardsCurrentObjectOfTheKindLastSelected) {
    Karo k;
    // Nothing selected yet: the delete would take whatever the card has current.
    EXPECT_EQ(raised([&] { k.applet.fs()->remove(); }), 0x6900);

    k.select({0x8000}, "00 A4 00 00 06 00 02 00 3F 00 80 08", dirRecord());
    k.card.expect("00 E2 00 00 01 02", OK);
    k.applet.fs()->remove();
    // The card stands where the deletion left it: a second delete would take that object.
    EXPECT_EQ(raised([&] { k.applet.fs()->info(); }), 0x6900);
    EXPECT_EQ(raised([&] { k.applet.fs()->remove(); }), 0x6900);

    k.select({0x8000}, "00 A4 00 00 06 00 02 00 3F 00 80 08", dirRecord());
    k.card.expect("00 E2 00 00 01 02", "06 64");
    EXPECT_EQ(raised([&] { k.applet.fs()->remove(); }), 0x6900);

    k.select({0x8000, 0xAAAA}, "00 A4 00 00 08 00 03 00 3F 00 80 AA AA 08", fileRecord("05 00"));
    k.card.expect("00 E2 00 00 01 01", "82 69");
    EXPECT_EQ(raised([&] { k.applet.fs()->remove(); }), 0x6900);
}

TEST(KaroList, OneCommandGivesTheFidsInTheCardsOrder) {
    struct Case {
        u8 kind;
        std::string command;
        std::string answer;
        std::vector<u16> fids;
    };
    const std::vector<Case> cases = {
        {1, "00 D2 00 00 03 00 04 01 00", "00 02 01 F0 02 F0 00 90", {0xF001, 0xF002}},
        {2, "00 D2 00 00 03 00 04 02 00", "01 00 00 80 00 90", {0x8000}},
        // Any kind but 2 asks for files.
        {7, "00 D2 00 00 03 00 04 01 00", "00 00 00 90", {}},
        // A lone last byte has no partner: it is dropped, never paired with the status word.
        {1, "00 D2 00 00 03 00 04 01 00", "00 02 01 F0 02 00 90", {0xF001}},
        {1, "00 D2 00 00 03 00 04 01 00", "00 02 01 00 90", {}},
    };
    for (const Case& c : cases) {
        Karo k;
        k.select({}, SELECT_MF, dirRecord());
        k.card.expect(c.command, c.answer);
        EXPECT_EQ(k.applet.fs()->list(c.kind), c.fids) << c.answer;
    }
}

TEST(KaroList, RefusedOutsideADirectoryAndOnAnAnswerWithoutItsHeader) {
    Karo k;
    EXPECT_EQ(raised([&] { k.applet.fs()->list(1); }), 0x6900);
    k.select({0xF001}, "00 A4 00 00 06 00 02 00 3F 01 F0 08", fileRecord("10 00"));
    EXPECT_EQ(raised([&] { k.applet.fs()->list(1); }), 0x6283);

    k.select({}, SELECT_MF, dirRecord());
    k.card.expect("00 D2 00 00 03 00 04 01 00", "00 00 90")
        .expect("00 D2 00 00 03 00 04 02 00", "86 6F");
    EXPECT_EQ(raised([&] { k.applet.fs()->list(1); }), 0x6281);
    EXPECT_EQ(raised([&] { k.applet.fs()->list(2); }), 0x6A82);
}

TEST(KaroTransfer, ChunksOfTwoHundredBytesWithTheRangeInTheData) {
    Karo k;
    k.select({0xF001}, "00 A4 00 00 06 00 02 00 3F 01 F0 08", fileRecord("C2 01"));  // 450
    const bytes content = [] {
        bytes b(450);
        for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<u8>(i * 3);
        return b;
    }();
    auto part = [&](std::size_t from, std::size_t n) {
        return bytes(content.begin() + from, content.begin() + from + n);
    };
    k.card.expect(hex("00 B0 00 00 04 00 00 C8 00 00"), join({part(0, 200), hex(OK)}))
        .expect(hex("00 B0 00 00 04 C8 00 C8 00 00"), join({part(200, 200), hex(OK)}))
        .expect(hex("00 B0 00 00 04 90 01 32 00 00"), join({part(400, 50), hex(OK)}));
    bytes buffer(450);
    k.applet.fs()->read(buffer, 0);
    EXPECT_EQ(buffer, content);

    k.card.expect(join({hex("00 D0 00 00 CC 00 00 C8 00"), part(0, 200)}), hex(OK))
        .expect(join({hex("00 D0 00 00 CC C8 00 C8 00"), part(200, 200)}), hex(OK))
        .expect(join({hex("00 D0 00 00 36 90 01 32 00"), part(400, 50)}), hex(OK));
    k.applet.fs()->write(content, 0);

    k.card.expect("00 D0 00 00 07 BE 01 03 00 41 42 43", OK)
        .expect("00 B0 00 00 04 BF 01 03 00 00", "41 42 43 00 90");
    k.applet.fs()->write(hex("41 42 43"), 0x01BE);
    bytes tail(3);
    k.applet.fs()->read(tail, 0x01BF);
    EXPECT_EQ(tail, hex("41 42 43"));
}

TEST(KaroTransfer, RangesOutsideTheFileAndShortAnswers) {
    Karo k;
    k.select({0xF001}, "00 A4 00 00 06 00 02 00 3F 01 F0 08", fileRecord("96 00"));  // 150
    // Nothing is sent for a range beyond the current file.
    EXPECT_EQ(raised([&] { k.applet.fs()->write(bytes(200, 0x11), 0); }), 0x6A84);
    EXPECT_EQ(raised([&] { k.applet.fs()->write(bytes(1, 0x11), 150); }), 0x6A84);
    bytes big(151);
    EXPECT_EQ(raised([&] { k.applet.fs()->read(big, 0); }), 0x6282);
    bytes one(1);
    EXPECT_EQ(raised([&] { k.applet.fs()->read(one, 150); }), 0x6282);

    struct Case {
        std::string answer;
        int code;
    };
    const std::vector<Case> cases = {
        {"41 42 00 90", 0x6282},
        {"41 42 43 44 00 90", 0x6282},
        {"82 69", 0x6900},
        {"", 0xFFFF},
    };
    for (const Case& c : cases) {
        k.card.expect("00 B0 00 00 04 00 00 03 00 00", c.answer);
        bytes three(3, 0xEE);
        EXPECT_EQ(raised([&] { k.applet.fs()->read(three, 0); }), c.code) << c.answer;
        EXPECT_EQ(three, bytes(3, 0xEE)) << c.answer;
    }
    k.card.expect("00 D0 00 00 05 00 00 01 00 55", "82 69");
    EXPECT_EQ(raised([&] { k.applet.fs()->write(hex("55"), 0); }), 0x6900);
}

TEST(KaroFileSystem, WhatTheFamilyDoesNotOffer) {
    Karo k;
    EXPECT_EQ(raised([&] { k.applet.fs()->selectByName({0x0101}); }), 0xFACE);
    EXPECT_EQ(raised([&] { k.applet.fs()->selectByFID(0x0101); }), 0xFACE);
    EXPECT_EQ(raised([&] { k.applet.fs()->resize(10); }), 0xFACE);
    EXPECT_EQ(raised([&] { k.applet.fs()->info(); }), 0x6900);
    EXPECT_TRUE(k.card.script()->sent.empty());
}
