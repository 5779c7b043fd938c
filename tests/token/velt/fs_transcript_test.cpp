// The Velt file systems byte for byte: how paths are placed and sent, what is read out of a
// SELECT answer, the CREATE templates of both generations, DELETE through the parent, the
// listing by entry index, chunked reads and writes, and the best-effort volatile marker.
#include <gtest/gtest.h>

#include <cstdio>

#include <string>
#include <vector>

#include "appfs/fs_velt.h"
#include "appfs/fs_velt4.h"
#include "support/raised.h"
#include "velt_script.h"

using namespace libapdu;
using namespace velt_script;
using namespace testing_support;

namespace {

// Compares the four fields these tests set and check: type, size, read access and write access.
// The checks below need a field-by-field match of CFileInfo.
bool same(const CFileInfo& a, const CFileInfo& b) {
    return a.type == b.type && a.size == b.size && a.readAccess == b.readAccess &&
           a.writeAccess == b.writeAccess;
}

// Formats the same four fields for a failure message. snprintf cuts the text at the 64-byte buffer
// rather than writing past it.
std::string show(const CFileInfo& i) {
    char text[64];
    std::snprintf(text, sizeof text, "{%u, %u, %02X, %02X}", i.type, i.size, i.readAccess,
                  i.writeAccess);
    return text;
}

// The marker's two commands after a create or remove, as the card would take them.
void expectMarker(Token& t, unsigned sizeTag = 0x81) {
    // The marker file is FID 0001 with 16 bytes. sizeTag is the FCP tag that carries its size:
    // 0x81 on Velt16 answers and 0x80 on Velt4, as the create test passes it.
    t.expect(SELECT_VOLATILE, fileFcp(0x0001, 16, 0, 0, sizeTag));
    t.card.expect(MARKER_UPDATE, hex(OK));
}

}  // namespace

// A relative path is sent behind 6666, with 5000 added in FIPS mode. A longer path beginning with
// 3F00 is sent without the 3F00. The empty path selects the application directory of the mode.
TEST(VeltFs, PathsArePlacedByTheFipsMode) {
    struct Case {
        bool fips;
        path p;
        std::string sent;
        path current;
    };
    const std::vector<Case> cases = {
        {false,
         {0xE00E, 0x0B00, 0x0012, 0xF001},
         "00 A4 08 00 0A 66 66 E0 0E 0B 00 00 12 F0 01 00",
         {0x3F00, 0x6666, 0xE00E, 0x0B00, 0x0012, 0xF001}},
        {true,
         {0xE00E, 0x0B00, 0x0012, 0xF001},
         "00 A4 08 00 0C 66 66 50 00 E0 0E 0B 00 00 12 F0 01 00",
         {0x3F00, 0x6666, 0x5000, 0xE00E, 0x0B00, 0x0012, 0xF001}},
        {false, {}, SELECT_APPLICATION, {0x3F00, 0x6666}},
        {true, {}, SELECT_FIPS_APPLICATION, {0x3F00, 0x6666, 0x5000}},
        {true, {0x3F00, 0x6666, 0x5000, 0x0002}, FIPS_PROBE, {0x3F00, 0x6666, 0x5000, 0x0002}},
        {true, {0x3F00}, SELECT_MF, {0x3F00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        Token t;
        // Setting the mode here keeps the FIPS probe out of the script, so the only command is the
        // select under test.
        t.knowMode(c.fips);
        // A file answer, so the current path shows through remove's parent select.
        t.expect(c.sent, fileFcp(0x0101, 4, 0, 0));
        t.fs().select(c.p);
        // A current path holding the master file alone has no parent: remove refuses with 0x6900
        // and sends nothing.
        if (c.current.size() < 2) {
            EXPECT_EQ(raised([&] { t.fs().remove(); }), 0x6900);
            continue;
        }
        // The parent drops 3F00 in front and the object at the end. For {3F00, 6666, E00E, 0B00,
        // 0012, F001} it is {6666, E00E, 0B00, 0012}, sent with Lc 08. For {3F00, 6666} it is
        // empty, and the master file is selected instead.
        path parent(c.current.begin() + 1, c.current.end() - 1);
        std::string parentSelect = parent.empty() ? std::string(SELECT_MF) : [&] {
            std::string out = "00 A4 08 00 " + b(static_cast<unsigned>(2 * parent.size()));
            for (u16 fid : parent) out += " " + w(fid);
            return out + " 00";
        }();
        t.expect(parentSelect, NOT_FOUND);
        // The parent's select shows the current path; its refusal ends the remove there.
        EXPECT_EQ(raised([&] { t.fs().remove(); }), 0x6A82);
    }
}

// With the mode unknown, the first relative select sends the FIPS probe first. The probe's file
// answer means FIPS, so the select that follows carries 6666 5000.
TEST(VeltFs, TheFirstRelativeSelectAsksTheInformationFacetWhichSelectsThroughTheFs) {
    Token t;
    // The information facet's probe runs inside the file system's own select and moves its
    // cursor; the outer select then sets the cursor to its own object.
    t.expect(FIPS_PROBE, fileFcp(0x0002, 32, 0, 0))
        .expect("00 A4 08 00 06 66 66 50 00 E0 0E 00", dirFcp(0xE00E, 0x00));
    t.fs().select({0xE00E});
    // The information kept is that of E00E, a directory, not that of the probe's file 0002: the
    // outer select's answer is the one kept.
    EXPECT_TRUE(same(t.fs().info(), CFileInfo(2, 0, 0, 0))) << show(t.fs().info());
    // Known now: the next relative select sends one command.
    t.expect(SELECT_FIPS_APPLICATION, dirFcp(0x5000, 0x11));
    t.fs().select({});
    EXPECT_TRUE(same(t.fs().info(), CFileInfo(2, 0, 0, 0x11))) << show(t.fs().info());
    // The probe's answer holds for the facet's life, even when the card changes its mind.
    t.expect("00 A4 08 00 04 66 66 50 00 00", NOT_FOUND);
    EXPECT_EQ(raised([&] { t.fs().select({}); }), 0x6A82);
    EXPECT_TRUE(same(t.fs().info(), CFileInfo(2, 0, 0, 0x11)));
}

// FCP answers become CFileInfo as follows. Descriptor 01 gives a file and 38 a directory, and a
// missing descriptor gives kind 0. The first 86 byte is read access and the second write access,
// and a byte not given reads as 0xFF. A four-byte size keeps its low 16 bits, so 00010203 becomes
// 0x0203. Velt4 takes its size from tag 80 only.
TEST(VeltFs, WhatASelectAnswerSays) {
    struct Case {
        std::string name;
        const char* atr;
        std::string answer;
        CFileInfo expected;
    };
    const std::vector<Case> cases = {
        {"file", VELT16_ATR, fileFcp(0xF001, 0x0140, 0x01, 0x02), {1, 0x0140, 0x01, 0x02}},
        {"directory", VELT16_ATR, dirFcp(0xE00E, 0x01), {2, 0, 0, 0x01}},
        {"no template at all", VELT16_ATR, "90 00", {0, 0, 0xFF, 0xFF}},
        {"directory without size", VELT16_ATR, "6F 05 82 03 38 00 00 90 00", {2, 0, 0xFF, 0xFF}},
        {"file with one access byte",
         VELT16_ATR,
         "6F 0C 82 03 01 00 00 81 02 00 20 86 01 07 90 00",
         {1, 0x20, 0x07, 0xFF}},
        {"file without size",
         VELT16_ATR,
         "6F 08 82 03 01 00 00 86 01 07 90 00",
         {1, 0, 0x07, 0xFF}},
        {"empty access element",
         VELT16_ATR,
         "6F 0B 82 03 01 00 00 81 02 00 20 86 00 90 00",
         {1, 0x20, 0xFF, 0xFF}},
        {"empty access of a directory",
         VELT16_ATR,
         "6F 07 82 03 38 00 00 86 00 90 00",
         {2, 0, 0xFF, 0xFF}},
        {"empty descriptor",
         VELT16_ATR,
         "6F 0A 82 00 81 02 00 20 86 02 01 02 90 00",
         {0, 0, 0xFF, 0xFF}},
        {"size of four bytes kept in 16 bits",
         VELT16_ATR,
         "6F 0F 82 03 01 00 00 81 04 00 01 02 03 86 02 01 02 90 00",
         {1, 0x0203, 0x01, 0x02}},
        {"size element ends the scan",
         VELT16_ATR,
         "6F 0C 82 03 01 00 00 FF 86 02 01 02 00 00 90 00",
         {1, 0, 0xFF, 0xFF}},
        {"Velt4: size under 80, 81 ignored",
         VELT42_ATR,
         "6F 13 82 01 01 81 02 00 99 80 02 01 00 86 02 03 04 83 02 F0 01 90 00",
         {1, 0x0100, 0x03, 0x04}},
        {"Velt4: 81 alone is no size",
         VELT42_ATR,
         "6F 0B 82 01 01 81 02 00 99 86 02 03 04 90 00",
         {1, 0, 0x03, 0x04}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The ATR picks the generation, and with it the FCP rules applied.
        Token t(c.atr);
        t.expect(SELECT_MF, c.answer);
        t.fs().select({0x3F00});
        EXPECT_TRUE(same(t.fs().info(), c.expected)) << show(t.fs().info());
    }
}

// A select the card refuses keeps the earlier selection: the master file stays current with its
// information.
TEST(VeltFs, ARefusedSelectLeavesTheCursor) {
    Token t;
    t.expect(SELECT_MF, dirFcp(0x3F00, 0));
    t.fs().select({0x3F00});
    // The card's status 6F 86 is raised as 0x6A82, and below, 98 50 is raised as 0x6F00.
    t.expect(selectPath({0x6666, 0x1234}), "6F 86");
    EXPECT_EQ(raised([&] { t.fs().select({0x3F00, 0x6666, 0x1234}); }), 0x6A82);
    EXPECT_TRUE(same(t.fs().info(), CFileInfo(2, 0, 0, 0)));
    t.expect(selectPath({0x6666}), "98 50");
    EXPECT_EQ(raised([&] { t.fs().select({0x3F00, 0x6666}); }), 0x6F00);
}

// Lc counts two bytes per FID. A path of 3F00 and 127 FIDs gives 254 (FE), the largest even length
// that fits one byte.
TEST(VeltFs, APathTooLongForItsLcIsRefusedBeforeSending) {
    Token t;
    path p(128, 0x1111);
    p.front() = 0x3F00;
    // 127 FIDs behind 3F00 fill the one-byte Lc exactly.
    std::string sent = "00 A4 08 00 FE";
    for (int i = 0; i < 127; ++i) sent += " 11 11";
    t.expect(sent + " 00", NOT_FOUND);
    // The select is sent in full, and the card's NOT_FOUND comes back as 0x6A82.
    EXPECT_EQ(raised([&] { t.fs().select(p); }), 0x6A82);
    p.push_back(0x1111);
    // 128 FIDs behind 3F00 need 256 bytes, so the select is refused with 0x6B00, with nothing
    // scripted for the card.
    EXPECT_EQ(raised([&] { t.fs().select(p); }), 0x6B00);
    t.knowMode(true);
    // In FIPS mode, 126 relative FIDs gain 6666 and 5000, making 128 FIDs and the same 256-byte
    // overflow.
    EXPECT_EQ(raised([&] { t.fs().select(path(126, 0x1111)); }), 0x6B00);
}

// Velt16 wraps the template in 6F with a three-byte descriptor, 85 03 and the size under 81. Velt4
// uses 62, a one-byte descriptor, 85 01 and the size under 80 for files. A file's 86 holds the
// read access, then the write access six times. A directory's 86 holds the write access eight
// times, with size 0000. Lc is the template length plus its two header bytes, e.g. 1B + 2 = 1D.
TEST(VeltFs, CreateTemplatesOfBothGenerations) {
    struct Case {
        const char* atr;
        CFileInfo info;
        std::string command;
    };
    const std::vector<Case> cases = {
        {VELT16_ATR,
         {1, 0x0800, 0x01, 0x02},
         "00 E0 00 00 1D 6F 1B 82 03 01 00 00 85 03 00 00 00 83 02 F0 03 81 02 08 00 "
         "86 07 01 02 02 02 02 02 02"},
        {VELT16_ATR,
         {2, 0x0800, 0x01, 0x02},
         "00 E0 00 00 1E 6F 1C 82 03 38 00 00 85 03 00 00 00 83 02 F0 03 81 02 00 00 "
         "86 08 02 02 02 02 02 02 02 02"},
        {VELT42_ATR,
         {1, 0x0040, 0x00, 0x11},
         "00 E0 00 00 19 62 17 82 01 01 85 01 00 83 02 F0 03 80 02 00 40 "
         "86 07 00 11 11 11 11 11 11"},
        {VELT42_ATR,
         {2, 0x0040, 0x00, 0x11},
         "00 E0 00 00 1A 62 18 82 01 38 85 01 00 83 02 F0 03 81 02 00 00 "
         "86 08 11 11 11 11 11 11 11 11"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        Token t(c.atr);
        t.expect(SELECT_MF, dirFcp(0x3F00, 0));
        t.fs().select({0x3F00});
        t.expect(c.command, OK);
        // A successful create is followed by the marker, whose select answer uses the generation's
        // size tag.
        expectMarker(t, c.atr == VELT42_ATR ? 0x80 : 0x81);
        t.fs().create(0xF003, c.info);
    }
}

// FIDs 3F00, 0000, FFFF and 3FFF are refused with 0x6900 before anything is sent. Kinds other than
// file and directory raise 0xFACE. The card's 6A 80, 6A 84 and 69 82 become 0x6A89, 0x6400 and
// 0x6900. No marker is scripted after a refused create.
TEST(VeltFs, CreateRefusals) {
    struct Case {
        std::string name;
        u16 fid;
        u8 type;
        std::string answer;  // empty: nothing is sent
        int code;
    };
    const std::vector<Case> cases = {
        {"master file", 0x3F00, 1, "", 0x6900},      {"FID 0000", 0x0000, 1, "", 0x6900},
        {"FID FFFF", 0xFFFF, 2, "", 0x6900},         {"FID 3FFF", 0x3FFF, 1, "", 0x6900},
        {"key-file kind", 0x1234, 4, "", 0xFACE},    {"no kind", 0x1234, 0, "", 0xFACE},
        {"name taken", 0x1234, 1, "6A 80", 0x6A89},  {"no room", 0x1234, 1, "6A 84", 0x6400},
        {"not allowed", 0x1234, 1, "69 82", 0x6900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Token t;
        t.expect(SELECT_MF, dirFcp(0x3F00, 0));
        t.fs().select({0x3F00});
        if (!c.answer.empty())
            t.expect(
                "00 E0 00 00 1D 6F 1B 82 03 01 00 00 85 03 00 00 00 83 02 12 34 81 02 00 10 "
                "86 07 00 01 01 01 01 01 01",
                c.answer);
        // CFileInfo(type, 0x10, 0, 1) gives size 00 10 and access 00 01 01 01 01 01 01 in the
        // template above.
        EXPECT_EQ(raised([&] { t.fs().create(c.fid, CFileInfo(c.type, 0x10, 0, 1)); }), c.code);
    }
    // Nothing selected yet: nothing tells which directory the card would create in.
    Token fresh;
    EXPECT_EQ(raised([&] { fresh.fs().create(0x1234, CFileInfo(1, 0x10, 0, 1)); }), 0x6900);
}

// Remove selects the parent of the current file, deletes the file by its FID there, then writes
// the marker.
TEST(VeltFs, RemoveDeletesFromTheParent) {
    Token t;
    t.knowMode(false);
    t.expect("00 A4 08 00 0A 66 66 E0 0E 0B 00 00 12 F0 01 00", fileFcp(0xF001, 64, 1, 1));
    t.fs().select({0xE00E, 0x0B00, 0x0012, 0xF001});
    t.expect("00 A4 08 00 08 66 66 E0 0E 0B 00 00 12 00", dirFcp(0x0012, 0))
        .expect("00 E4 00 00 02 F0 01", OK);
    expectMarker(t);
    t.fs().remove();

    t.expect("00 A4 08 00 08 66 66 E0 0E 0B 00 00 12 00", dirFcp(0x0012, 0));
    t.fs().select({0xE00E, 0x0B00, 0x0012});
    t.expect("00 A4 08 00 06 66 66 E0 0E 0B 00 00", dirFcp(0x0B00, 0))
        .expect("00 E4 00 00 02 00 12", "69 81");
    // A directory the card will not delete: refused, no marker. The card stands on the
    // parent, which the caller did not select: nothing is current, and a remove tried again
    // sends nothing, where it would have deleted the parent.
    EXPECT_EQ(raised([&] { t.fs().remove(); }), 0x6900);
    // Nothing is current after the refusal: info raises 0x6900, as on a token that selected
    // nothing.
    EXPECT_EQ(raised([&] { t.fs().info(); }), 0x6900);
    EXPECT_EQ(raised([&] { t.fs().remove(); }), 0x6900);
}

// Remove needs an object below the master file. With nothing selected, or with the master file
// current, it raises 0x6900 without a command.
TEST(VeltFs, RemoveWithoutACurrentObjectOrOfTheMasterFile) {
    Token t;
    EXPECT_EQ(raised([&] { t.fs().remove(); }), 0x6900);
    t.expect(SELECT_MF, dirFcp(0x3F00, 0));
    t.fs().select({0x3F00});
    EXPECT_EQ(raised([&] { t.fs().remove(); }), 0x6900);
    // An object right below the master file is deleted from it.
    t.expect(selectPath({0x6666}), dirFcp(0x6666, 0));
    t.fs().select({0x3F00, 0x6666});
    // The parent of 6666 is the master file, selected with SELECT_MF. The card's 69 82 to the
    // DELETE is raised as 0x6900.
    t.expect(SELECT_MF, dirFcp(0x3F00, 0)).expect("00 E4 00 00 02 66 66", "69 82");
    EXPECT_EQ(raised([&] { t.fs().remove(); }), 0x6900);
}

// The create succeeds whatever becomes of the marker. A missing marker file, or one under 16
// bytes, sends no UPDATE, and a refused UPDATE is not reported.
TEST(VeltFs, TheMarkerIsBestEffort) {
    struct Case {
        std::string name;
        std::string selectAnswer;
        std::string updateAnswer;  // empty: no UPDATE is sent
    };
    const std::vector<Case> cases = {
        {"written", fileFcp(0x0001, 16, 0, 0), OK},
        {"no marker file", NOT_FOUND, ""},
        {"marker file too short", fileFcp(0x0001, 15, 0, 0), ""},
        {"write refused", fileFcp(0x0001, 16, 0, 0), "69 82"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Token t;
        t.expect(SELECT_MF, dirFcp(0x3F00, 0x05));
        t.fs().select({0x3F00});
        t.expect(
             "00 E0 00 00 1E 6F 1C 82 03 38 00 00 85 03 00 00 00 83 02 E0 0E 81 02 00 00 "
             "86 08 00 00 00 00 00 00 00 00",
             OK)
            .expect(SELECT_VOLATILE, c.selectAnswer);
        if (!c.updateAnswer.empty()) t.card.expect(MARKER_UPDATE, hex(c.updateAnswer));
        // NO_ERROR comes back in every case, the refused UPDATE included.
        EXPECT_EQ(raised([&] { t.fs().create(0xE00E, CFileInfo(2, 0, 0, 0)); }), NO_ERROR);
        // Neither the marker file nor the directory is the caller's selection any more: what
        // acts on the card's current object waits for the next select.
        EXPECT_EQ(raised([&] { t.fs().info(); }), 0x6900);
        EXPECT_EQ(raised([&] { t.fs().write(bytes(4, 0x11), 0); }), 0x6900);
        EXPECT_EQ(raised([&] { t.fs().create(0xE00F, CFileInfo(2, 0, 0, 0)); }), 0x6900);
    }
    // Two markers are never the same bytes.
    Token t;
    // volatile_update is called directly on the Velt16 file system. Each call selects the marker
    // file and writes a marker, which the scripted card records.
    for (int i = 0; i < 2; ++i) {
        t.expect(SELECT_VOLATILE, fileFcp(0x0001, 16, 0, 0));
        t.card.expect(MARKER_UPDATE, hex(OK));
        dynamic_cast<CFSVelt&>(t.fs()).volatile_update();
    }
    ASSERT_EQ(t.card.markers.size(), 2u);
    EXPECT_NE(t.card.markers[0], t.card.markers[1]);
}

// list(2) asks with P1 00, and any other kind asks with P1 01. P2 is the index of the first entry
// wanted, so after three entries the next request starts at 03. An empty page ends the listing.
TEST(VeltFs, ListingByEntryIndex) {
    Token t;
    t.expect(SELECT_MF, dirFcp(0x3F00, 0));
    t.fs().select({0x3F00});
    t.expect("80 16 00 00 00", "6F 04 86 02 CC 01 6F 04 86 02 CC 02 6F 04 86 02 CC 03 90 00")
        .expect("80 16 00 03 00", OK);
    EXPECT_EQ(t.fs().list(2), (std::vector<u16>{0xCC01, 0xCC02, 0xCC03}));
    // Files for any other kind; entries without a name are skipped, other tags passed over,
    // and the page ends where no further template can be read.
    t.expect("80 16 01 00 00",
             "6F 02 85 00 6F 04 86 02 F0 01 33 01 00 6F 03 86 01 07 00 6F 04 86 02 F0 09 90 00")
        .expect("80 16 01 02 00", "6A 82");
    // The second request's refusal 6A 82 reaches the caller, and no partial list is returned.
    EXPECT_EQ(raised([&] { t.fs().list(7); }), 0x6A82);
}

// Seven pages of 40 are scripted, at starts 0, 40, … 240. The page starting at 240 takes the count
// from 240 to 280, past 256, and no further request is made.
TEST(VeltFs, ListingIsBounded) {
    // A card that keeps bringing new entries: the page that reaches 256 is kept whole.
    Token t;
    t.expect(SELECT_MF, dirFcp(0x3F00, 0));
    t.fs().select({0x3F00});
    unsigned next = 0;
    for (unsigned start = 0; start < 256; start += 40) {
        std::string page;
        for (int i = 0; i < 40; ++i) page += "6F 04 86 02 " + w(next++) + " ";
        t.expect("80 16 00 " + b(start) + " 00", page + OK);
    }
    EXPECT_EQ(t.fs().list(2).size(), 280u);

    // A card that hands out the same page again is only repeating itself.
    Token r;
    r.expect(SELECT_MF, dirFcp(0x3F00, 0));
    r.fs().select({0x3F00});
    r.expect("80 16 00 00 00", "6F 04 86 02 CC 01 90 00")
        .expect("80 16 00 01 00", "6F 04 86 02 CC 01 90 00");
    // The second page repeats CC01 at index 1. It is kept once, and no third request follows.
    EXPECT_EQ(r.fs().list(2), (std::vector<u16>{0xCC01}));
}

// Listing needs a current directory. With nothing selected it raises 0x6900. A current object
// whose answer had no template (kind 0), or that is a file, raises 0x6283.
TEST(VeltFs, ListingNeedsADirectory) {
    Token t;
    EXPECT_EQ(raised([&] { t.fs().list(2); }), 0x6900);
    t.expect(SELECT_MF, OK);
    t.fs().select({0x3F00});
    EXPECT_EQ(raised([&] { t.fs().list(2); }), 0x6283);
    t.expect(SELECT_MF, fileFcp(0x0001, 4, 0, 0));
    t.fs().select({0x3F00});
    EXPECT_EQ(raised([&] { t.fs().list(1); }), 0x6283);
}

// Reads go in pieces of at most 255, with the offset in P1 P2: 600 bytes go as 255 at 0000, 255 at
// 00FF and 90 at 01FE. The write of 300 bytes at 100 goes as 255 at 0064 and 45 at 0163, since 100
// + 255 = 355.
TEST(VeltFs, ReadsAndWritesInChunksOf255) {
    Token t;
    t.expect(selectPath({0x6666, 0x0101}), fileFcp(0x0101, 700, 0, 0));
    t.fs().select({0x3F00, 0x6666, 0x0101});
    const bytes content = repeat(0x5A, 600);
    t.card.expect(hex(readBinary(0, 0xFF)), testing_support::join({repeat(0x5A, 255), hex(OK)}))
        .expect(hex(readBinary(0xFF, 0xFF)), testing_support::join({repeat(0x5A, 255), hex(OK)}))
        .expect(hex(readBinary(0x1FE, 0x5A)), testing_support::join({repeat(0x5A, 90), hex(OK)}));
    bytes buffer(600, 0);
    t.fs().read(buffer, 0);
    EXPECT_EQ(buffer, content);

    t.card.expect(testing_support::join({hex("00 D6 00 64 FF"), repeat(0x11, 255)}), hex(OK))
        .expect(testing_support::join({hex("00 D6 01 63 2D"), repeat(0x11, 45)}), hex(OK));
    t.fs().write(repeat(0x11, 300), 100);
}

// The file is 255 bytes long. A read running past it raises 0x6282 without a command, while 245 +
// 10 = 255 fits exactly. An answer of another length than asked raises 0x6282, and a one-byte
// answer raises 0xFFFF.
TEST(VeltFs, ChunkChecks) {
    struct Case {
        std::string name;
        u16 offset;
        std::size_t length;
        std::string answer;  // empty: nothing is sent
        int code;
    };
    const std::vector<Case> reads = {
        {"past the end", 250, 10, "", 0x6282},
        {"last bytes", 245, 10, testing_support::toHex(repeat(0x01, 10)) + " 90 00", NO_ERROR},
        {"answer short", 0, 10, testing_support::toHex(repeat(0x01, 9)) + " 90 00", 0x6282},
        {"answer long", 0, 10, testing_support::toHex(repeat(0x01, 11)) + " 90 00", 0x6282},
        {"refused", 0, 10, "69 82", 0x6900},
        {"bare status", 0, 10, "90", 0xFFFF},
    };
    for (const Case& c : reads) {
        SCOPED_TRACE(c.name);
        Token t;
        t.expect(SELECT_MF, fileFcp(0x0101, 255, 0, 0));
        t.fs().select({0x3F00});
        if (!c.answer.empty())
            t.expect(readBinary(c.offset, static_cast<unsigned>(c.length)), c.answer);
        bytes buffer(c.length, 0xEE);
        EXPECT_EQ(raised([&] { t.fs().read(buffer, c.offset); }), c.code);
        // Any failed read leaves the caller's buffer as it was, filled with EE.
        if (c.code != NO_ERROR) {
            EXPECT_EQ(buffer, bytes(c.length, 0xEE));
        }
    }
    Token t;
    t.expect(SELECT_MF, fileFcp(0x0101, 255, 0, 0));
    t.fs().select({0x3F00});
    // A write past the end (250 + 10 > 255) raises 0x6A84 without sending. The card's own 6A 84 to
    // a write that fits is raised as 0x6400.
    EXPECT_EQ(raised([&] { t.fs().write(bytes(10, 1), 250); }), 0x6A84);
    t.expect("00 D6 00 F5 0A " + testing_support::toHex(bytes(10, 1)), "6A 84");
    EXPECT_EQ(raised([&] { t.fs().write(bytes(10, 1), 245); }), 0x6400);
}

// Selecting by name, selecting by FID and resizing raise 0xFACE. Info with nothing selected raises
// 0x6900.
TEST(VeltFs, WhatTheFamilyDoesNotOffer) {
    Token t;
    EXPECT_EQ(raised([&] { t.fs().selectByName({0x1234}); }), 0xFACE);
    EXPECT_EQ(raised([&] { t.fs().selectByFID(0x1234); }), 0xFACE);
    EXPECT_EQ(raised([&] { t.fs().resize(10); }), 0xFACE);
    EXPECT_EQ(raised([&] { t.fs().info(); }), 0x6900);
}
