// The Velt information facet byte for byte: random bytes in pieces, the FIPS probe asked
// once, version, serial number, colour and memory, and the reader's control exchanges.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "appinfo/info_velt.h"
#include "support/raised.h"
#include "velt_script.h"

using namespace libapdu;
using namespace velt_script;
using namespace testing_support;

namespace {

const u32 READER_CODE = 0x9C41264C;

// A scripted card in a reader whose control exchanges give queued outputs, or leave the
// output as the caller made it when the queue is empty.
class ReaderCard : public VeltCard {
public:
    struct Exchange {
        u32 code;
        bytes in;
        std::size_t outLength;
    };
    void control(u32 code, const bytes& in, bytes& out) override {
        exchanges.push_back({code, in, out.size()});
        if (outputs.empty()) return;
        out = outputs.front();
        outputs.pop_front();
    }
    std::deque<bytes> outputs;
    std::vector<Exchange> exchanges;
};

struct ReaderToken {
    ReaderCard card;
    CAppletVelt applet;
    ReaderToken() : applet((card.withAtr(VELT16_ATR), &card)) {}
    CInfoVelt& info() { return dynamic_cast<CInfoVelt&>(*applet.info()); }
};

}  // namespace

TEST(VeltInfo, RandomBytesInPiecesOf240) {
    Token t;
    EXPECT_TRUE(t.info().rnd(0).empty());
    const bytes a = repeat(0xA1, 240), b2 = repeat(0xB2, 240), c = repeat(0xC3, 20);
    t.card.expect(hex("00 84 00 00 F0"), join({a, hex(OK)}))
        .expect(hex("00 84 00 00 F0"), join({b2, hex(OK)}))
        .expect(hex("00 84 00 00 14"), join({c, hex(OK)}));
    EXPECT_EQ(t.info().rnd(500), join({a, b2, c}));
    t.card.expect(hex("00 84 00 00 F0"), join({a, hex(OK)}))
        .expect(hex("00 84 00 00 01"), hex("7E 90 00"));
    EXPECT_EQ(t.info().rnd(241), join({a, hex("7E")}));

    // A piece of another length drops what was read; a refusal is the card's code.
    t.card.expect(hex("00 84 00 00 F0"), join({a, hex(OK)}))
        .expect(hex("00 84 00 00 0A"), join({repeat(1, 9), hex(OK)}));
    EXPECT_EQ(raised([&] { t.info().rnd(250); }), 0x6281);
    t.expect("00 84 00 00 08", "6D 00");
    EXPECT_EQ(raised([&] { t.info().rnd(8); }), 0x6B00);
}

TEST(VeltInfo, TheFipsProbeRunsOnce) {
    for (const char* answer : {NOT_FOUND, "69 82"}) {
        Token t;
        t.expect(FIPS_PROBE, answer);
        EXPECT_FALSE(t.info().isFips());
        EXPECT_FALSE(t.info().isFips());
    }
    // A failure of the moment says nothing of the mode: it reaches the caller, the next
    // question asks the card again, and a FIPS token is known as one once the card answers.
    const struct {
        const char* answer;
        libapdu::u16 code;
    } failures[] = {{"6F 00", 0x6F00}, {"65 81", 0x6400}};
    for (const auto& failure : failures) {
        Token t;
        t.expect(FIPS_PROBE, failure.answer);
        EXPECT_EQ(raised([&] { t.info().isFips(); }), failure.code);
        t.expect(FIPS_PROBE, OK);
        EXPECT_TRUE(t.info().isFips());
        EXPECT_TRUE(t.info().isFips());
    }
    Token t;
    t.expect(FIPS_PROBE, OK);
    EXPECT_TRUE(t.info().isFips());
    EXPECT_TRUE(t.info().isFips());
    // The probe selects for the information facet alone: the file system's caller has
    // nothing selected.
    EXPECT_EQ(raised([&] { t.fs().info(); }), 0x6900);
}

TEST(VeltInfo, VersionAndSerialNumber) {
    Token t;
    t.expect("00 CA 01 82 00", "04 02 07 90 00");
    EXPECT_EQ(t.info().version(9), hex("04 02"));
    t.expect("00 CA 01 82 00", "04 90 00");
    EXPECT_EQ(raised([&] { t.info().version(0); }), 0x6281);

    t.expect("00 CA 01 81 00", "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 90 00");
    EXPECT_EQ(t.info().id(2), hex("0A 0B 0C 0D 0E 0F"));
    t.expect("00 CA 01 81 00", "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 90 00");
    EXPECT_EQ(t.info().id(0), hex("0A 0B 0C 0D 0E 0F"));
    t.expect("00 CA 01 81 00", "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 90 00");
    EXPECT_EQ(raised([&] { t.info().id(2); }), 0x6281);
    t.expect("00 CA 01 81 00", "6A 88");
    EXPECT_EQ(raised([&] { t.info().id(2); }), 0x6A82);
}

TEST(VeltInfo, ColourFromTheCardInfoFileOfTheMode) {
    struct Case {
        std::string name;
        bool fips;
        std::string select;
        std::string selectAnswer;
        std::string read;  // empty: nothing read
        std::string readAnswer;
        u8 colour;
    };
    const std::vector<Case> cases = {
        {"normal", false, selectPath({0x6666, 0x1000, 0x0006}), fileFcp(6, 8, 0, 0),
         readBinary(0, 1), "07 90 00", 0x07},
        {"FIPS", true, selectPath({0x6666, 0x5000, 0x000A}), fileFcp(0x0A, 8, 0, 0),
         readBinary(2, 1), "05 90 00", 0x05},
        {"FIPS, file of two bytes", true, selectPath({0x6666, 0x5000, 0x000A}),
         fileFcp(0x0A, 2, 0, 0), "", "", 0xFF},
        {"no file", false, selectPath({0x6666, 0x1000, 0x0006}), NOT_FOUND, "", "", 0xFF},
        {"read refused", false, selectPath({0x6666, 0x1000, 0x0006}), fileFcp(6, 8, 5, 0),
         readBinary(0, 1), "69 82", 0xFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Token t;
        t.knowMode(c.fips);
        t.expect(c.select, c.selectAnswer);
        if (!c.read.empty()) t.expect(c.read, c.readAnswer);
        EXPECT_EQ(t.info().color(), c.colour);
    }
}

TEST(VeltInfo, MemoryOfTheApplicationDirectory) {
    Token t;
    t.knowMode(true);
    t.expect(SELECT_FIPS_APPLICATION, dirFcp(0x5000, 0)).expect("00 CA 01 8A 00", "12 34 90 00");
    EXPECT_EQ(t.info().memoryFree(), 0x1234u);
    t.expect(SELECT_FIPS_APPLICATION, dirFcp(0x5000, 0)).expect("00 CA 01 8A 00", "12 34 56 90 00");
    EXPECT_EQ(raised([&] { t.info().memoryFree(); }), 0x6281);
    t.expect(SELECT_FIPS_APPLICATION, dirFcp(0x5000, 0))
        .expect("00 CA 01 89 00", "00 10 01 00 90 00");
    EXPECT_EQ(t.info().memoryTotal(), 262144u);
    t.expect(SELECT_FIPS_APPLICATION, dirFcp(0x5000, 0))
        .expect("00 CA 01 89 00", "FF FF 00 02 FF FF 90 00");
    EXPECT_EQ(t.info().memoryTotal(), 2048u);
    t.expect(SELECT_FIPS_APPLICATION, dirFcp(0x5000, 0)).expect("00 CA 01 89 00", "00 10 01 90 00");
    EXPECT_EQ(raised([&] { t.info().memoryTotal(); }), 0x6281);
    // The directory's refusal passes unchanged.
    t.expect(SELECT_FIPS_APPLICATION, "6F 86");
    EXPECT_EQ(raised([&] { t.info().memoryTotal(); }), 0x6A82);
}

TEST(VeltInfo, ReaderIdentifier) {
    ReaderToken r;
    r.card.outputs.push_back(hex("00 00 00 00 11 22 33 44"));
    EXPECT_EQ(r.info().id(1), hex("44 33 22 11"));
    ASSERT_EQ(r.card.exchanges.size(), 1u);
    EXPECT_EQ(r.card.exchanges[0].code, READER_CODE);
    EXPECT_EQ(r.card.exchanges[0].in, hex("02 00 00 00"));
    EXPECT_EQ(r.card.exchanges[0].outLength, 8u);

    // A reader that leaves the output as it is: the 8 zero bytes made for it.
    EXPECT_EQ(r.info().halvikID(), hex("00 00 00 00"));
    // A block of another length is malformed; halvikID reports any failure as 0xFACE.
    r.card.outputs.push_back(hex("00 00 00 00 11 22 33"));
    EXPECT_EQ(raised([&] { r.info().halvikID(); }), 0xFACE);
    r.card.outputs.push_back(hex("00 00 00 00 11 22 33 44 55"));
    EXPECT_EQ(raised([&] { r.info().readBasicInfo(); }), 0x6281);

    // A transport without a reader channel (the interface's own answer): 0xFACE.
    Token t;
    EXPECT_EQ(raised([&] { t.info().id(1); }), 0xFACE);
    EXPECT_EQ(raised([&] { dynamic_cast<CInfoVelt&>(t.info()).readBasicInfo(); }), 0xFACE);
    EXPECT_EQ(raised([&] { dynamic_cast<CInfoVelt&>(t.info()).readCfg(); }), 0xFACE);
}

TEST(VeltInfo, ConfigurationBlockInTwoSteps) {
    ReaderToken r;
    r.card.outputs = {hex("00 05 00"), hex("C1 C2 C3 C4 C5 00")};
    EXPECT_EQ(r.info().readCfg(), hex("C1 C2 C3 C4 C5"));
    ASSERT_EQ(r.card.exchanges.size(), 2u);
    EXPECT_EQ(r.card.exchanges[0].in, hex("01 00 00 00 C0 AA 00 00 00 00 03 00"));
    EXPECT_EQ(r.card.exchanges[0].outLength, 3u);
    EXPECT_EQ(r.card.exchanges[1].in, hex("01 00 00 00 C0 AA 00 00 01 00 06 00"));
    EXPECT_EQ(r.card.exchanges[1].outLength, 6u);
    EXPECT_EQ(r.card.exchanges[1].code, READER_CODE);

    // The second step's length, little-endian.
    r.card.exchanges.clear();
    r.card.outputs = {hex("01 2C 00"), join({repeat(0x77, 300), hex("00")})};
    EXPECT_EQ(r.info().readCfg(), repeat(0x77, 300));
    EXPECT_EQ(r.card.exchanges[1].in, hex("01 00 00 00 C0 AA 00 00 01 00 2D 01"));

    // An empty block.
    r.card.outputs = {hex("00 00 00"), hex("00")};
    EXPECT_TRUE(r.info().readCfg().empty());

    struct Case {
        std::string name;
        std::vector<std::string> outputs;
    };
    const std::vector<Case> refused = {
        {"first step not closed by 00", {"00 05 01"}},
        {"first step short", {"00 05"}},
        {"second step not closed by 00", {"00 02 00", "C1 C2 01"}},
        {"second step long", {"00 02 00", "C1 C2 00 00"}},
        {"a block whose length does not fit the request", {"FF FF 00"}},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        r.card.exchanges.clear();
        r.card.outputs.clear();
        for (const std::string& o : c.outputs) r.card.outputs.push_back(hex(o));
        EXPECT_EQ(raised([&] { r.info().readCfg(); }), 0x6281);
        EXPECT_EQ(r.card.exchanges.size(), c.outputs.size());
    }
}

TEST(VeltInfo, WhatTheFamilyDoesNotOffer) {
    Token t;
    EXPECT_EQ(raised([&] { t.info().value(1); }), 0xFACE);
    EXPECT_EQ(raised([&] { t.info().isMorvaneSMSupport(); }), 0xFACE);
    EXPECT_EQ(raised([&] { t.info().getMorvaneSMInfo(1); }), 0xFACE);
    EXPECT_EQ(raised([&] { t.info().setMorvaneSMInfo({}, 0, {}, {}, 0); }), 0xFACE);
}
