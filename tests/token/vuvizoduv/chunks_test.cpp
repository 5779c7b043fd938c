// Chunked reads and writes and the resize of the Vuvizoduv card's current file: ranges held
// to the size the last select reported, READ BINARY answers held to the length asked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/hex.h"
#include "support/raised.h"
#include "support/scripted_sender.h"
#include "vuvizoduv_fixture.h"

using namespace libapdu;
using namespace vuvtest;
using namespace testing_support;

namespace {

// A card with the file 3F00 0001 of `size` bytes selected.
void fileOf(ScriptedSender& card, const std::string& size) {
    // The answer reports FID 0001 and a two-byte size, and that size bounds every later read and
    // write in the test until the next select.
    card.expect(selectPath("3F00 0001"), efAnswer("00 01", size));
}

TEST(VuvizoduvChunks, ReadsGoInPiecesOf255Bytes) {
    ScriptedSender card;
    // 0x012C is 300 bytes, so the read splits into 255 bytes at offset 0 (Le FF) and 45 bytes at
    // offset 0x00FF (Le 2D): 255 + 45 = 300.
    fileOf(card, "01 2C");
    const bytes content = [] {
        bytes b(300);
        // The u8 cast wraps i*3 modulo 256, so neighbouring bytes differ and a chunk copied to the
        // wrong offset would show.
        for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<u8>(i * 3);
        return b;
    }();
    card.expect(hex("00 B0 00 00 FF"), join({bytes(content.begin(), content.begin() + 255), hex("90 00")}))
        .expect(hex("00 B0 00 FF 2D"), join({bytes(content.begin() + 255, content.end()), hex("90 00")}));
    TestApplet applet(&card);
    applet.fs()->select({0x3F00, 0x0001});
    bytes buffer(300, 0xEE);
    applet.fs()->read(buffer, 0);
    EXPECT_EQ(buffer, content);
}

TEST(VuvizoduvChunks, RangesBeyondTheFileAreRefusedBeforeSending) {
    ScriptedSender card;
    // A 255-byte file; only the two commands at offset 0xF5 = 245 for 10 bytes are scripted, so
    // each refused call must send nothing.
    fileOf(card, "00 FF");
    card.expect("00 B0 00 F5 0A", "01 02 03 04 05 06 07 08 09 0A 90 00")
        .expect("00 D6 00 F5 0A 01 02 03 04 05 06 07 08 09 0A", "90 00");
    TestApplet applet(&card);
    applet.fs()->select({0x3F00, 0x0001});
    bytes ten(10, 0);
    // 250 + 10 = 260 runs past the 255-byte end, so the read is refused with 6282 and the write
    // with 6A84.
    EXPECT_EQ(raised([&] { applet.fs()->read(ten, 250); }), 0x6282);
    EXPECT_EQ(raised([&] { applet.fs()->write(ten, 250); }), 0x6A84);
    bytes one(1, 0);
    EXPECT_EQ(raised([&] { applet.fs()->read(one, 256); }), 0x6282);
    // 245 + 10 = 255 ends exactly on the file's last byte, so this read and the write below are
    // sent.
    applet.fs()->read(ten, 245);
    EXPECT_EQ(ten, hex("01 02 03 04 05 06 07 08 09 0A"));
    applet.fs()->write(ten, 245);
}

// Each kind of answer is turned into a raised code: too short, too long, a warning status with
// data, an error status, or empty. The buffer keeps its EE bytes, so nothing from a refused answer
// is copied.
TEST(VuvizoduvChunks, ReadAnswersOfAnotherLengthAreRefused) {
    struct Case {
        const char* answer;
        int code;
    };
    const Case cases[] = {
        {"01 02 03 90 00", 0x6282},
        {"01 02 03 04 05 90 00", 0x6282},
        {"01 02 03 62 82", 0x6282},
        {"69 82", 0x6900},
        {"", 0xFFFF},
    };
    for (const Case& c : cases) {
        ScriptedSender card;
        fileOf(card, "00 10");
        card.expect("00 B0 00 00 04", c.answer);
        TestApplet applet(&card);
        applet.fs()->select({0x3F00, 0x0001});
        bytes buffer(4, 0xEE);
        EXPECT_EQ(raised([&] { applet.fs()->read(buffer, 0); }), c.code) << c.answer;
        EXPECT_EQ(buffer, bytes(4, 0xEE)) << c.answer;
    }
}

// 300 bytes go as 255 and then 45, and the second chunk's 6B00 ends the write with 0x6400.
TEST(VuvizoduvChunks, AWriteTheCardRefusesKeepsTheChunksBeforeIt) {
    ScriptedSender card;
    fileOf(card, "01 2C");
    card.expect(join({hex("00 D6 00 00 FF"), repeat(0x11, 255)}), hex("90 00"))
        .expect(join({hex("00 D6 00 FF 2D"), repeat(0x11, 45)}), hex("6B 00"));
    TestApplet applet(&card);
    applet.fs()->select({0x3F00, 0x0001});
    // The family reports a card 6B00 as a file that cannot grow.
    EXPECT_EQ(raised([&] { applet.fs()->write(repeat(0x11, 300), 0); }), 0x6400);
}

// 0x7FFF and 0xFFFF are refused before sending, while 0x7FFE is sent with the size in four bytes.
// info() keeps 16 until a select, so a read at 16 is still refused.
TEST(VuvizoduvChunks, ResizeLimitsAndTheSizeKeptUntilTheNextSelect) {
    ScriptedSender card;
    fileOf(card, "00 10");
    card.expect("80 32 00 01 04 7F FE 00 00", "90 00").expect("80 32 00 01 04 00 20 00 00", "90 00");
    TestApplet applet(&card);
    applet.fs()->select({0x3F00, 0x0001});
    EXPECT_EQ(raised([&] { applet.fs()->resize(0x7FFF); }), 0x6400);
    EXPECT_EQ(raised([&] { applet.fs()->resize(0xFFFF); }), 0x6400);
    applet.fs()->resize(0x7FFE);
    applet.fs()->resize(0x20);
    EXPECT_EQ(applet.fs()->info().size, 16);
    bytes beyond(1, 0);
    EXPECT_EQ(raised([&] { applet.fs()->read(beyond, 16); }), 0x6282);
}

TEST(VuvizoduvChunks, ResizeRefusedByTheCard) {
    ScriptedSender card;
    fileOf(card, "00 10");
    card.expect("80 32 00 01 04 10 00 00 00", "6A 84");
    TestApplet applet(&card);
    applet.fs()->select({0x3F00, 0x0001});
    EXPECT_EQ(raised([&] { applet.fs()->resize(0x1000); }), 0x6400);
}

}  // namespace
