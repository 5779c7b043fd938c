// Karo token information: every field read from the configuration record, anew for every
// question, little-endian memory figures, and what the card does not offer.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "appinfo/info_karo.h"
#include "karo_script.h"
#include "support/raised.h"

using namespace libapdu;
using namespace karotest;
using namespace testing_support;

namespace {

// Each question the information facet answers sends this command anew, so a test scripts one
// answer for every question it asks.
const char* const GET_CONFIGURATION = "00 DA 00 00 01 00 00";

// Identifier 11 22 33 44, version 05 06, total 00 04 (1024), eight bytes not read, free
// 80 01 (384), colour 07, then `extra` bytes not read.
bytes record(std::size_t extra = 0) {
    return join({hex("11 22 33 44 05 06 00 04 EE EE EE EE EE EE EE EE 80 01 07"),
                 repeat(0xDD, extra)});
}

bytes answer(const bytes& data) { return join({data, hex(OK)}); }

CInfoKaro& karoInfo(Karo& k) { return dynamic_cast<CInfoKaro&>(*k.applet.info()); }

}  // namespace

TEST(KaroInfo, FieldsOfTheConfigurationRecord) {
    // With 21 extra bytes the fields read the same, yet config() returns the whole record with the
    // trailing bytes included.
    for (std::size_t extra : {0u, 21u}) {
        Karo k;
        // Eight answers are scripted because the eight questions below each fetch the record again
        // and nothing is cached.
        for (int i = 0; i < 8; ++i) k.card.expect(hex(GET_CONFIGURATION), answer(record(extra)));
        IAppInfo& info = *k.applet.info();
        EXPECT_EQ(info.memoryTotal(), 1024u);
        EXPECT_EQ(info.memoryFree(), 384u);
        EXPECT_EQ(info.color(), 0x07);
        EXPECT_EQ(info.id(1), hex("11 22 33 44"));
        EXPECT_EQ(info.id(2), hex("11 22 33 44"));
        EXPECT_EQ(info.version(0), hex("05 06"));
        EXPECT_EQ(info.version(1), hex("05 06"));
        EXPECT_EQ(karoInfo(k).config(), record(extra));
    }
}

TEST(KaroInfo, ARecordTooShortOrRefused) {
    const std::vector<std::pair<std::string, std::function<void(IAppInfo&)>>> questions = {
        {"id", [](IAppInfo& i) { i.id(2); }},
        {"version", [](IAppInfo& i) { i.version(0); }},
        {"memoryTotal", [](IAppInfo& i) { i.memoryTotal(); }},
        {"memoryFree", [](IAppInfo& i) { i.memoryFree(); }},
        {"color", [](IAppInfo& i) { i.color(); }},
        {"config", [](IAppInfo& i) { dynamic_cast<CInfoKaro&>(i).config(); }},
    };
    const bytes full = record();
    // Dropping the colour byte leaves 18 of the 19 bytes the fields span, and every question then
    // fails with 0x6281, even those whose field lies earlier.
    const bytes short18(full.begin(), full.end() - 1);
    struct Case {
        bytes answer;
        int code;
    };
    // A short record and a bare success both give 0x6281, a refusal keeps 0x6900, another card
    // word becomes 0x6F00, and a status word sent high byte first is not read as success.
    const std::vector<Case> cases = {
        {answer(short18), 0x6281},
        {hex("00 90"), 0x6281},
        {hex("82 69"), 0x6900},
        {hex("50 98"), 0x6F00},
        {join({record(), hex("90 00")}), 0xFFFF},  // a status word in the usual order
    };
    // A fresh Karo for each pair means exactly one scripted answer per run.
    for (const auto& q : questions) {
        for (const Case& c : cases) {
            Karo k;
            k.card.expect(hex(GET_CONFIGURATION), c.answer);
            EXPECT_EQ(raised([&] { q.second(*k.applet.info()); }), c.code) << q.first;
        }
    }
}

TEST(KaroInfo, NoRandomNumbersNoFipsModeNoRecordsOfOtherFamilies) {
    Karo k;
    IAppInfo& info = *k.applet.info();
    EXPECT_FALSE(info.isFips());
    EXPECT_EQ(raised([&] { info.rnd(8); }), 0xFACE);
    EXPECT_EQ(raised([&] { info.value(1); }), 0xFACE);
    EXPECT_EQ(raised([&] { info.isMorvaneSMSupport(); }), 0xFACE);
    EXPECT_EQ(raised([&] { info.getMorvaneSMInfo(1); }), 0xFACE);
    // All of these are refused or answered without any command reaching the card.
    EXPECT_TRUE(k.card.script()->sent.empty());
}
