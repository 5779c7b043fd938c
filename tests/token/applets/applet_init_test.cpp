// Start-up checks of the applets, at the answer lengths where they change their verdict.
#include <gtest/gtest.h>

#include "appbio/bio_vuvizoduv.h"
#include "appcry/cry_velt.h"
#include "appcry/cry_velt4.h"
#include "appcry/cry_velt4fips.h"
#include "applet_gost.h"
#include "applet_gost2.h"
#include "applet_java.h"
#include "applet_minsa.h"
#include "applet_velt.h"
#include "applet_vuvizoduv.h"
#include "appinfo/info_java.h"
#include "appinfo/info_velt.h"
#include "apppin/pin_vuvizoduv.h"
#include "support/hex.h"
#include "support/raised.h"
#include "support/scripted_sender.h"

using namespace libapdu;
using namespace testing_support;

namespace {

// Builds an answer hex: the prefix bytes, 0x11 filler up to dataBytes, then 90 00. For example,
// withStatus(4, "02 06") gives "02 06 11 11 90 00". A prefix longer than dataBytes is cut by
// resize.
std::string withStatus(std::size_t dataBytes, const std::string& prefix = "") {
    bytes data = hex(prefix);
    data.resize(dataBytes, 0x11);
    return toHex(data) + " 90 00";
}

}  // namespace

// The sixteen counts the status word. Thirteen data bytes raise 0x6400, fourteen pass, and a
// refusal keeps its own code.
TEST(GostInit, NeedsSixteenAnswerBytes) {
    const char* statusRequest = "80 15 10 00 01 01";
    {
        ScriptedSender sender;
        sender.expect(statusRequest, withStatus(13));
        CAppletGost gost(&sender);
        EXPECT_EQ(raised([&] { gost.init(); }), 0x6400);
    }
    {
        ScriptedSender sender;
        sender.expect(statusRequest, withStatus(14));
        CAppletGost gost(&sender);
        EXPECT_EQ(raised([&] { gost.init(); }), NO_ERROR);
    }
    {
        ScriptedSender sender;
        sender.expect(statusRequest, "6A 82");
        CAppletGost gost(&sender);
        EXPECT_EQ(raised([&] { gost.init(); }), 0x6A82);
    }
}

TEST(Gost2Init, RecordOfKindTwoMustBeWhole) {
    struct Case {
        std::size_t dataBytes;
        const char* start;
        int expected;
    } cases[] = {
        {32, "02 06", NO_ERROR}, {31, "02 06", 0x6281},  // 34 / 33 bytes with the status word
        {33, "02 07", NO_ERROR}, {32, "02 07", 0x6281},  // 35 / 34 bytes
        {33, "02 FF", NO_ERROR}, {2, "02 00", 0x6281},
        {1, "01", NO_ERROR},     {40, "01", NO_ERROR},
    };
    // For kind 02 records, the needed length follows the second byte: 06 needs 32 data bytes and
    // 07 needs 33. 02 00 with two bytes fails. Kind 01 records pass at 1 and at 40 bytes.
    for (const Case& c : cases) {
        ScriptedSender sender;
        sender.expect("80 38 20 00 00", withStatus(c.dataBytes, c.start));
        CAppletGost2 gost2(&sender);
        EXPECT_EQ(raised([&] { gost2.init(); }), c.expected) << c.start << " " << c.dataBytes;
    }
    ScriptedSender refused;
    refused.expect("80 38 20 00 00", "61 20");
    CAppletGost2 gost2(&refused);
    // Gost2 accepts only 90 00 at start-up, so 61 20 becomes 0xFFFF.
    EXPECT_EQ(raised([&] { gost2.init(); }), 0xFFFF);
}

namespace {

// Stand-ins for the Vuvizoduv facets that start-up uses, recording what it asked.
struct VuvizoduvCalls {
    // How many times start-up called logout.
    int logouts = 0;
    // The last path passed to select; each call overwrites it.
    path selected;
    // Set by any read of the token info file.
    bool read = false;
};

// Counts the logout instead of sending a command.
class FakePin : public CPinVuvizoduv {
public:
    FakePin(IApplet* a, VuvizoduvCalls& calls) : CPinVuvizoduv(a), m_calls(calls) {}
    void logout() override { ++m_calls.logouts; }
    VuvizoduvCalls& m_calls;
};

class FakeFs : public CFSVuvizoduv {
public:
    FakeFs(IApplet* a, VuvizoduvCalls& calls, bytes file)
        : CFSVuvizoduv(a), m_calls(calls), m_file(std::move(file)) {}
    void select(path p) override { m_calls.selected = p; }
    // The info is built from the fake file's length, cast to u16.
    CFileInfo info() override { return CFileInfo(1, static_cast<u16>(m_file.size()), 0, 0); }
    void read(bytes& buffer, u16 offset) override {
        m_calls.read = true;
        // Copies buffer.size() bytes from offset, so the caller picks the length through the
        // buffer it passes.
        std::copy(m_file.begin() + offset, m_file.begin() + offset + buffer.size(),
                  buffer.begin());
    }
    VuvizoduvCalls& m_calls;
    bytes m_file;
};

// The login type 0x123 does not fit a byte, which shows that only the low byte 0x23 reaches the
// file system.
class FakeBio : public CBioVuvizoduv {
public:
    explicit FakeBio(IApplet* a) : CBioVuvizoduv(a) {}
    u32 loginType() override { return 0x123; }
};

// Replaces the PIN, both file-system facets and the biometric facet. The key-object facet stays as
// the constructor built it.
class VuvizoduvUnderTest : public CAppletVuvizoduv {
public:
    VuvizoduvUnderTest(ISender* s, VuvizoduvCalls& calls, bytes file) : CAppletVuvizoduv(s) {
        m_pin.reset(new FakePin(this, calls));
        // The start-up reads the token info file through the facets' file system; the login
        // type goes to the user's.
        m_fsVuvizoduv = new FakeFs(this, calls, file);
        m_fs.reset(m_fsVuvizoduv);
        // The first FakeFs got a copy of file, so moving it into the second must come after that
        // copy.
        m_facetsFs.reset(new FakeFs(this, calls, std::move(file)));
        m_bio.reset(new FakeBio(this));
    }
    u8 loginType() const { return m_fsVuvizoduv->getLoginType(); }
};

// A file of 0x55 bytes with the state at index 97. A 97-byte file has no index 97, so it gets no
// state byte.
bytes tokenInfo(std::size_t size, u8 state) {
    bytes file(size, 0x55);
    if (size > 97) file[97] = state;
    return file;
}

}  // namespace

// Start-up always logs out once and always selects 3F00/3000/C000. A 97-byte file is refused
// before any read. States 0 and 3 raise 0x6400, while 4 and 0xFF pass. The login type is stored
// only on success.
TEST(VuvizoduvInit, ChecksTheTokenInfoFileAndTakesTheLoginType) {
    struct Case {
        std::size_t size;
        u8 state;
        int expected;
        bool read;
    } cases[] = {
        {97, 0, 0x6400, false},  // too small: refused before anything is read
        {98, 3, 0x6400, true},
        {98, 4, NO_ERROR, true},
        {200, 0, 0x6400, true},
        {200, 0xFF, NO_ERROR, true},
    };
    for (const Case& c : cases) {
        ScriptedSender sender;
        VuvizoduvCalls calls;
        VuvizoduvUnderTest applet(&sender, calls, tokenInfo(c.size, c.state));
        EXPECT_EQ(raised([&] { applet.init(); }), c.expected) << c.size << "/" << int(c.state);
        EXPECT_EQ(calls.logouts, 1);
        EXPECT_EQ(calls.selected, (path{0x3F00, 0x3000, 0xC000}));
        EXPECT_EQ(calls.read, c.read);
        // The low byte of the biometric facet's login type reaches the file system.
        EXPECT_EQ(applet.loginType(), c.expected == NO_ERROR ? 0x23 : 0);
    }
}

// Without fakes, start-up selects the private directory and logs out the user PIN. It then selects
// the token info file, reads 0x62 (98) bytes from it, and selects the private directory again.
// These five commands go out in exactly this order.
TEST(VuvizoduvInit, TheFamilysOwnFacetsRunTheStartUp) {
    const std::string privateDirectory =
        "62 0D 83 02 30 02 87 01 38 86 04 00 24 00 24 90 00";
    ScriptedSender sender;
    // No PIN selected yet: the user PIN of the card's login type is logged out.
    sender.expect("80 A4 08 0C 06 3F 00 30 00 30 02 00", privateDirectory)
        .expect("80 28 00 00 04 00 00 00 24", "90 00")
        .expect("80 A4 08 0C 06 3F 00 30 00 C0 00 00",
                "62 0C 83 02 C0 00 87 01 01 80 03 00 00 62 90 00")
        .expect("00 B0 00 00 62", withStatus(98))
        .expect("80 A4 08 0C 06 3F 00 30 00 30 02 00", privateDirectory);
    struct Exposed : CAppletVuvizoduv {
        using CAppletVuvizoduv::CAppletVuvizoduv;
        u8 loginType() const { return m_fsVuvizoduv->getLoginType(); }
    } applet(&sender);
    EXPECT_EQ(raised([&] { applet.init(); }), NO_ERROR);
    // The login type stored is 0x24, the same last byte sent in the logout command.
    EXPECT_EQ(applet.loginType(), 0x24);
}

namespace {

// The first model's answer-to-reset, the same one the facets tests use for the Velt applet.
const char* VELT16_ATR = "3B E2 00 FF C1 10 31 FE 55 C8 02 9C";
const char* VELT42_ATR = "3B F2 18 00 00 C1 0A 31 FE 55 C8 06 00";

// Records every path that start-up selects, in order.
class FakeVeltFs : public IAppFS {
public:
    explicit FakeVeltFs(std::vector<path>& selects) : m_selects(selects) {}
    void select(path p) override { m_selects.push_back(p); }
    std::vector<path>& m_selects;
};

class FakeVeltInfo : public IAppInfo {
public:
    // Answers the FIPS question with a fixed value.
    explicit FakeVeltInfo(bool fips) : m_fips(fips) {}
    bool isFips() override { return m_fips; }
    bool m_fips;
};

// Swaps in the file-system and info fakes after construction. The key-object facet is left as the
// model chose it, so init's replacement can be checked.
class VeltUnderTest : public CAppletVelt {
public:
    VeltUnderTest(ISender* s, std::vector<path>& selects, bool fips) : CAppletVelt(s) {
        m_facetsFs.reset(new FakeVeltFs(selects));
        m_info.reset(new FakeVeltInfo(fips));
    }
};

}  // namespace

// 10 as the first state byte adds the 80 10 00 00 command, and 00 does not. Both runs select
// 3F00/6666 and then 3F00.
TEST(VeltInit, StartsTheApplicationOnlyWhenTheCardAsks) {
    for (const char* state : {"10 01 90 00", "00 01 90 00"}) {
        ScriptedSender sender;
        sender.withAtr(VELT16_ATR).expect("00 CA 01 83 00", state);
        // The first byte of the scripted state answer decides whether the start command is
        // expected.
        const bool needsStart = hex(state)[0] == 0x10;
        if (needsStart) sender.expect("80 10 00 00", "90 00");
        std::vector<path> selects;
        VeltUnderTest velt(&sender, selects, false);
        velt.init();
        EXPECT_EQ(selects, (std::vector<path>{{0x3F00, 0x6666}, {0x3F00}}));
    }
}

// On both models, init replaces the key-object facet by the FIPS answer: CCryVelt4Fips when it is
// true, CCryVelt4 when it is false.
TEST(VeltInit, ChoosesTheKeyObjectFacetByFipsModeOnEveryModel) {
    for (const char* atr : {VELT16_ATR, VELT42_ATR}) {
        for (bool fips : {false, true}) {
            ScriptedSender sender;
            sender.withAtr(atr).expect("00 CA 01 83 00", "00 90 00");
            std::vector<path> selects;
            VeltUnderTest velt(&sender, selects, fips);
            IAppCrypto* before = velt.crypto();
            velt.init();
            EXPECT_NE(velt.crypto(), before);
            if (fips)
                EXPECT_NE(dynamic_cast<CCryVelt4Fips*>(velt.crypto()), nullptr);
            else
                EXPECT_NE(dynamic_cast<CCryVelt4*>(velt.crypto()), nullptr);
        }
    }
}

// The state request fails with 6A 88, reported as 0x6A82. Start-up stops after the first select,
// and the key-object facet keeps its original object.
TEST(VeltInit, FailingStepStopsBeforeTheKeyObjectFacetIsReplaced) {
    ScriptedSender sender;
    sender.withAtr(VELT16_ATR).expect("00 CA 01 83 00", "6A 88");
    std::vector<path> selects;
    VeltUnderTest velt(&sender, selects, false);
    IAppCrypto* before = velt.crypto();
    EXPECT_EQ(raised([&] { velt.init(); }), 0x6A82);
    EXPECT_EQ(velt.crypto(), before);
    EXPECT_NE(dynamic_cast<CCryVelt*>(velt.crypto()), nullptr);
    EXPECT_EQ(selects.size(), 1u);
}

namespace {

// Counts each FIPS question and always answers true.
class CountingInfo : public IAppInfo {
public:
    explicit CountingInfo(int& calls) : m_calls(calls) {}
    bool isFips() override {
        ++m_calls;
        return true;
    }
    int& m_calls;
};

// Works with any applet that has an m_info member. this-> is needed because that member belongs to
// a dependent base class.
template <typename Applet>
class WithCountingInfo : public Applet {
public:
    WithCountingInfo(ISender* s, int& calls) : Applet(s) {
        this->m_info.reset(new CountingInfo(calls));
    }
};

}  // namespace

// Each start-up asks once. The counter is shared, so the second total is 2.
TEST(JavaAndMinsaInit, AskTheFipsQuestionOnce) {
    ScriptedSender sender;
    int calls = 0;
    WithCountingInfo<CAppletJava> java(&sender, calls);
    java.init();
    EXPECT_EQ(calls, 1);
    WithCountingInfo<CAppletMinsa> minsa(&sender, calls);
    minsa.init();
    EXPECT_EQ(calls, 2);
}
