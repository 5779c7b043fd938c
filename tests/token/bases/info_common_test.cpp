// The application manager's memory query shared by the information facets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "appinfo/info_common.h"
#include "support/hex.h"
#include "support/memory_facets.h"
#include "support/raised.h"
#include "support/scripted_sender.h"

using namespace libapdu;
using namespace testing_support;

namespace {

// The SELECT every query sends first. The scripted card must see it before the record is read.
const char* SELECT_MANAGER = "00 A4 04 00 08 A0 00 00 04 48 FF 00 00";
// The record read is the four header bytes alone. The card's whole answer, status included, is the
// record whose length and figures the query uses.
const char* GET_FS_INFO = "80 EC A2 10";
const char* SELECT_TOKEN_APP = "00 A4 04 00 02 CA FE";

// An applet whose own application is CA FE, so the reselection shows in the transcript.
class TokenApplet : public MemoryApplet {
public:
    explicit TokenApplet(ISender* sender) : MemoryApplet(sender) {}
    // Sends the reselection into a 258-byte buffer and raises on its status word. A failed
    // reselection reaches the caller this way, as the 6A 82 test shows.
    void selectTokenApp() override {
        bytes answer(258, 0);
        sender()->send(hex(SELECT_TOKEN_APP), answer);
        error()->raiseSW(error()->extractSW(answer));
    }
};

// The using-declarations make the protected query and its internal form callable from the tests.
class MemoryQuery : public CInfoCommon {
public:
    explicit MemoryQuery(IApplet* applet) : CInfoCommon(applet) {}
    using CInfoCommon::Quorvel3GetMemory;
    using CInfoCommon::Quorvel3GetMemoryInternal;
};

// A record of `dataLength` bytes with factors A and B and the free figure in its last four
// data bytes, followed by 90 00.
bytes record(std::size_t dataLength, u32 a, u32 b, u32 free) {
    // Bytes not set below stay 33. For 44 data bytes, A sits at 16..19, B at 20..23 and the free
    // figure at 40..43, and with 90 00 the answer is 46 bytes.
    bytes r(dataLength, 0x33);
    auto put = [&](std::size_t at, u32 v) {
        // The value is stored little-endian: byte i takes bits 8i..8i+7, so 0x00012345 is stored
        // as 45 23 01 00.
        for (int i = 0; i < 4; ++i) r[at + i] = static_cast<u8>(v >> (8 * i));
    };
    put(16, a);
    put(20, b);
    put(dataLength - 4, free);
    r.push_back(0x90);
    r.push_back(0x00);
    return r;
}

}  // namespace

// Data lengths 44 and 56 give the same figures. The total is A x 512 x B, here 4 x 512 x 64 =
// 131072, and the free figure is copied as stored. The outputs are seeded with 1 so that a missing
// write shows.
TEST(Quorvel3GetMemory, ReadsBothRecordLengthsAndSelectsTheTokenAgain) {
    for (std::size_t dataLength : {44u, 56u}) {
        ScriptedSender card;
        card.expect(SELECT_MANAGER, "90 00")
            .expect(hex(GET_FS_INFO), record(dataLength, 4, 64, 0x00012345))
            .expect(SELECT_TOKEN_APP, "90 00");
        TokenApplet applet(&card);
        MemoryQuery info(&applet);
        u32 total = 1, free = 1;
        EXPECT_TRUE(info.Quorvel3GetMemory(&total, &free)) << dataLength;
        EXPECT_EQ(total, 4u * 512u * 64u);
        EXPECT_EQ(free, 0x00012345u);
    }
}

// Three full rounds are scripted because every call, whatever outputs it gets, selects the
// manager, reads the record and reselects the token. The total here is 1 x 512 x 2 = 1024.
TEST(Quorvel3GetMemory, OneOrNoOutputSendsTheSameCommands) {
    ScriptedSender card;
    for (int i = 0; i < 3; ++i)
        card.expect(SELECT_MANAGER, "90 00")
            .expect(hex(GET_FS_INFO), record(44, 1, 2, 77))
            .expect(SELECT_TOKEN_APP, "90 00");
    TokenApplet applet(&card);
    MemoryQuery info(&applet);
    u32 value = 5;
    EXPECT_TRUE(info.Quorvel3GetMemory(nullptr, &value));
    EXPECT_EQ(value, 77u);
    EXPECT_TRUE(info.Quorvel3GetMemory(&value, nullptr));
    EXPECT_EQ(value, 1024u);
    EXPECT_TRUE(info.Quorvel3GetMemory(nullptr, nullptr));
}

// The internal form returns -1 when the manager's SELECT fails and -2 for a refused or wrongly
// sized record, with no reselection. The public form returns false. Both outputs keep 11 and 22.
TEST(Quorvel3GetMemory, FailuresLeaveTheOutputsAlone) {
    struct Case {
        std::string name;
        std::vector<std::pair<std::string, bytes>> steps;
        int internal;
    };
    // The lengths count the whole answer. record(42) is 42 data bytes plus 90 00, so 44 in all,
    // and record(58) is 60 in all; neither is accepted, unlike the 46 and 58 of good records.
    const std::vector<Case> cases = {
        {"no manager", {{SELECT_MANAGER, hex("6A 82")}}, -1},
        {"record refused", {{SELECT_MANAGER, hex("90 00")}, {GET_FS_INFO, hex("69 85")}}, -2},
        {"record of 44 bytes in all", {{SELECT_MANAGER, hex("90 00")}, {GET_FS_INFO, record(42, 1, 1, 1)}}, -2},
        {"record of 60 bytes in all", {{SELECT_MANAGER, hex("90 00")}, {GET_FS_INFO, record(58, 1, 1, 1)}}, -2},
        {"empty answer", {{SELECT_MANAGER, hex("90 00")}, {GET_FS_INFO, bytes{}}}, -2},
    };
    for (const Case& c : cases) {
        for (bool viaPublic : {false, true}) {
            ScriptedSender card;
            for (const auto& step : c.steps) card.expect(hex(step.first), step.second);
            // Only a manager that was selected is left for the token applet again.
            if (viaPublic && c.internal == -2) card.expect(SELECT_TOKEN_APP, "90 00");
            TokenApplet applet(&card);
            MemoryQuery info(&applet);
            u32 total = 11, free = 22;
            if (viaPublic)
                EXPECT_FALSE(info.Quorvel3GetMemory(&total, &free)) << c.name;
            else
                EXPECT_EQ(info.Quorvel3GetMemoryInternal(&total, &free), c.internal) << c.name;
            EXPECT_EQ(total, 11u) << c.name;
            EXPECT_EQ(free, 22u) << c.name;
        }
    }
}

// The total A x 512 x B saturates past 32 bits. 2^23 x 512 x 2 = 2^33 and 2^22 x 1024 = 2^32 both
// give 0xFFFFFFFF. (2^22 - 1) x 1024 = 2^32 - 1024 = 0xFFFFFC00 still fits. A B of 0 gives 0.
TEST(Quorvel3GetMemory, ATotalBeyond32BitsIsTheLargestFigure) {
    struct Case {
        u32 a, b, total;
    };
    for (const Case& c : std::vector<Case>{{1u << 23, 2, 0xFFFFFFFFu},
                                           {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
                                           {1u << 22, 2, 0xFFFFFFFFu},
                                           {(1u << 22) - 1, 2, 0xFFFFFC00u},
                                           {0xFFFFFFFFu, 0, 0}}) {
        ScriptedSender card;
        card.expect(SELECT_MANAGER, "90 00")
            .expect(hex(GET_FS_INFO), record(44, c.a, c.b, 0))
            .expect(SELECT_TOKEN_APP, "90 00");
        TokenApplet applet(&card);
        MemoryQuery info(&applet);
        u32 total = 0;
        EXPECT_TRUE(info.Quorvel3GetMemory(&total, nullptr));
        EXPECT_EQ(total, c.total) << c.a << " x " << c.b;
    }
}

// Two refusals are scripted because the first is retried once. The second's 6A 82 escapes the
// call.
TEST(Quorvel3GetMemory, AFailedReselectionReachesTheCaller) {
    ScriptedSender card;
    card.expect(SELECT_MANAGER, "90 00")
        .expect(hex(GET_FS_INFO), record(44, 1, 1, 1))
        .expect(SELECT_TOKEN_APP, "6A 82")
        .expect(SELECT_TOKEN_APP, "6A 82");
    TokenApplet applet(&card);
    MemoryQuery info(&applet);
    EXPECT_EQ(raised([&] { info.Quorvel3GetMemory(nullptr, nullptr); }), 0x6A82);
}

// A token left on the manager answers nothing of its own any more: whenever the manager may
// be current, the token applet is selected again, and a reselection that fails is tried once
// more before its failure goes to the caller.
TEST(Quorvel3GetMemory, ATokenIsNeverLeftOnTheManager) {
    struct Case {
        std::string name;
        std::vector<std::pair<std::string, std::string>> steps;
        bool answered;
        bool raises;
    };
    const std::string rec = toHex(record(44, 1, 2, 77));
    // A manager SELECT answered 65 81 is still followed by a reselection, unlike the 6A 82 case
    // where none is scripted.
    const std::vector<Case> cases = {
        {"manager's SELECT answered otherwise than not found",
         {{SELECT_MANAGER, "65 81"}, {SELECT_TOKEN_APP, "90 00"}}, false, false},
        {"reselection refused once",
         {{SELECT_MANAGER, "90 00"}, {GET_FS_INFO, rec}, {SELECT_TOKEN_APP, "6A 80"}, {SELECT_TOKEN_APP, "90 00"}},
         true, false},
        {"reselection after an unread record refused once",
         {{SELECT_MANAGER, "90 00"}, {GET_FS_INFO, "69 85"}, {SELECT_TOKEN_APP, "6A 80"}, {SELECT_TOKEN_APP, "90 00"}},
         false, false},
        {"reselection refused twice",
         {{SELECT_MANAGER, "90 00"}, {GET_FS_INFO, rec}, {SELECT_TOKEN_APP, "6A 80"}, {SELECT_TOKEN_APP, "6A 80"}},
         false, true},
    };
    for (const Case& c : cases) {
        ScriptedSender card;
        for (const auto& step : c.steps) card.expect(step.first, step.second);
        TokenApplet applet(&card);
        MemoryQuery info(&applet);
        u32 free = 0;
        bool answered = false;
        // When the call raises, the assignment never runs, so answered stays false.
        const int code = raised([&] { answered = info.Quorvel3GetMemory(nullptr, &free); });
        EXPECT_EQ(code != NO_ERROR, c.raises) << c.name;
        EXPECT_EQ(answered, c.answered) << c.name;
    }
}
