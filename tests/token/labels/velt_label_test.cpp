// The Velt label over in-memory facets: which name files a normal and a FIPS token write and
// read, the 00-terminated 8-bit block, the order of the checks before anything is written,
// and the volatile marker that never fails the write. Text here is ASCII, which every locale
// spells alike; the 8-bit form of other text is tested per locale in tests/locale.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "applabel/label_velt.h"
#include "support/replaced_random.h"
#include "support/hex.h"
#include "support/memory_facets.h"
#include "support/raised.h"

using namespace libapdu;
using testing_support::ReplacedRandomSource;
using namespace testing_support;

namespace {

class ModeInfo : public MemoryInfo {
public:
    bool isFips() override { return fips; }
    bool fips = false;
};

const path UTF_FILE = {0x6666, 0x1000, 0x0005};
const path EIGHT_BIT_FILE = {0x6666, 0x1000, 0x0002};
const path FIPS_FILE = {0x6666, 0x5000, 0x0002};
const path MARKER_FILE = {0x6666, 0x0001};

// The token's name files of 40 bytes, with what is there already, and the marker file.
class VeltLabelApplet : public MemoryApplet {
public:
    explicit VeltLabelApplet(bool fips) {
        auto* info = new ModeInfo;
        info->fips = fips;
        m_info.reset(info);
        install<CLabelVelt>(m_label);
        for (const path& p : {UTF_FILE, EIGHT_BIT_FILE, FIPS_FILE})
            memoryFs().makeFile(p, repeat(0xEE, 40));
        memoryFs().makeFile(MARKER_FILE, bytes(16, 0x00));
    }
    IAppLabel& label() { return *IApplet::label(); }
    CLabelVelt& velt() { return dynamic_cast<CLabelVelt&>(*IApplet::label()); }
    bytes file(const path& p) { return memoryFs().content(p); }
    // The first 32 bytes of a name file; the rest is not the label's.
    bytes block(const path& p) {
        const bytes all = file(p);
        return bytes(all.begin(), all.begin() + 32);
    }
};

std::string zeros(std::size_t n) { return toHex(bytes(n, 0x00)); }

}  // namespace

TEST(VeltLabel, ANormalTokenWritesBothNameFilesThenTheMarker) {
    auto random = ReplacedRandomSource::fixed(0x42);
    VeltLabelApplet a(false);
    a.label().write(hex("41 42 43"));
    const std::vector<std::string> expected = {
        "select 3F00 6666 1000 0005",
        "write offset=0 data=414243" + zeros(29),
        "select 3F00 6666 1000 0002",
        "write offset=0 data=414243" + zeros(29),
        "select 3F00 6666 0001",
        "write offset=0 data=" + toHex(repeat(0x42, 16)),
    };
    auto compact = [](std::string s) {
        s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
        return s;
    };
    ASSERT_EQ(a.memoryFs().calls().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(compact(a.memoryFs().calls()[i]), compact(expected[i])) << i;
    // The rest of each file stays.
    const bytes utf = a.file(UTF_FILE);
    EXPECT_EQ(bytes(utf.begin() + 32, utf.end()), repeat(0xEE, 8));
    EXPECT_EQ(a.file(FIPS_FILE), repeat(0xEE, 40));
    EXPECT_EQ(a.label().encoding(), 3);
}

TEST(VeltLabel, AFipsTokenWritesItsOneNameFileButChecksThe8BitFormToo) {
    auto random = ReplacedRandomSource::fixed(0x42);
    VeltLabelApplet a(true);
    a.label().write(hex("41 42 43"));
    EXPECT_EQ(a.block(FIPS_FILE), join({hex("41 42 43"), bytes(29, 0x00)}));
    EXPECT_EQ(a.file(UTF_FILE), repeat(0xEE, 40));
    EXPECT_EQ(a.file(EIGHT_BIT_FILE), repeat(0xEE, 40));
    EXPECT_EQ(a.file(MARKER_FILE), repeat(0x42, 16));
    EXPECT_EQ(raised([&] { a.label().write(repeat(0x41, 33)); }), 0x6B00);
}

TEST(VeltLabel, LabelsOf31And32BytesAndThe8BitTerminator) {
    VeltLabelApplet a(false);
    a.label().write(repeat(0x4B, 31));
    EXPECT_EQ(a.block(UTF_FILE), join({repeat(0x4B, 31), hex("00")}));
    EXPECT_EQ(a.block(EIGHT_BIT_FILE), join({repeat(0x4B, 31), hex("00")}));
    // 32 bytes fill the UTF-8 block; the 8-bit block keeps 31 of them and its 00.
    a.label().write(repeat(0x4C, 32));
    EXPECT_EQ(a.block(UTF_FILE), repeat(0x4C, 32));
    EXPECT_EQ(a.block(EIGHT_BIT_FILE), join({repeat(0x4C, 31), hex("00")}));
    a.label().write(bytes());
    EXPECT_EQ(a.block(UTF_FILE), bytes(32, 0x00));
    EXPECT_EQ(a.block(EIGHT_BIT_FILE), bytes(32, 0x00));
}

TEST(VeltLabel, RefusalsComeBeforeAnythingIsWrittenInTheirOrder) {
    struct Case {
        bytes label;
        int code;
    };
    const std::vector<Case> cases = {
        {repeat(0x41, 33), 0x6B00},
        // Not UTF-8: the conversion speaks first, whatever the length.
        {hex("41 C3 28"), 0x6281},
        {join({repeat(0x41, 40), hex("FF")}), 0x6281},
        {hex("C0 80"), 0x6281},
    };
    for (bool fips : {false, true}) {
        for (const Case& c : cases) {
            VeltLabelApplet a(fips);
            EXPECT_EQ(raised([&] { a.label().write(c.label); }), c.code) << toHex(c.label);
            EXPECT_TRUE(a.memoryFs().calls().empty()) << toHex(c.label);
        }
    }
}

TEST(VeltLabel, TheMarkerNeverFailsTheWrite) {
    {
        VeltLabelApplet a(false);
        // The marker file's select.
        a.memoryFs().failCall(5, 0x6A82);
        EXPECT_EQ(raised([&] { a.label().write(hex("41")); }), NO_ERROR);
        EXPECT_EQ(a.file(MARKER_FILE), bytes(16, 0x00));
    }
    {
        VeltLabelApplet a(false);
        a.memoryFs().failCall(6, 0x6982);
        EXPECT_EQ(raised([&] { a.label().write(hex("41")); }), NO_ERROR);
    }
    {
        // No random bytes, no marker, and still no failure.
        VeltLabelApplet a(false);
        auto random = ReplacedRandomSource::failing();
        EXPECT_EQ(raised([&] { a.label().write(hex("41")); }), NO_ERROR);
        EXPECT_EQ(a.memoryFs().calls().size(), 4u);
        EXPECT_EQ(a.file(MARKER_FILE), bytes(16, 0x00));
    }
    {
        auto random = ReplacedRandomSource::fixed(0x17);
        VeltLabelApplet a(false);
        a.velt().volatile_update();
        EXPECT_EQ(a.file(MARKER_FILE), repeat(0x17, 16));
    }
}

TEST(VeltLabel, AFailingNameFileStopsTheWriteThere) {
    for (std::size_t failing = 1; failing <= 4; ++failing) {
        VeltLabelApplet a(false);
        a.memoryFs().failCall(failing, 0x6A84);
        EXPECT_EQ(raised([&] { a.label().write(hex("41")); }), 0x6A84) << failing;
        EXPECT_EQ(a.memoryFs().calls().size(), failing) << failing;
        EXPECT_EQ(a.file(MARKER_FILE), bytes(16, 0x00)) << failing;
    }
}

TEST(VeltLabel, ReadGivesTheWholeNameFile) {
    {
        VeltLabelApplet a(true);
        a.memoryFs().makeFile(FIPS_FILE, join({hex("46 49 50 53"), bytes(28, 0)}));
        EXPECT_EQ(a.label().read(), join({hex("46 49 50 53"), bytes(28, 0)}));
    }
    {
        VeltLabelApplet a(false);
        a.memoryFs().makeFile(UTF_FILE, join({hex("55 54 46"), bytes(29, 0)}));
        EXPECT_EQ(a.label().read(), join({hex("55 54 46"), bytes(29, 0)}));
    }
    {
        // Without a UTF-8 name file the 8-bit one is read, zeros and all.
        VeltLabelApplet a(false);
        a.memoryFs().failCall(1, 0x6A82);
        a.memoryFs().makeFile(EIGHT_BIT_FILE, join({hex("38 42 49 54"), bytes(28, 0)}));
        EXPECT_EQ(a.label().read(), join({hex("38 42 49 54"), bytes(28, 0)}));
    }
    {
        // A FIPS token has no second file to fall back on.
        VeltLabelApplet a(true);
        a.memoryFs().failCall(1, 0x6A82);
        EXPECT_EQ(raised([&] { a.label().read(); }), 0x6A82);
    }
}
