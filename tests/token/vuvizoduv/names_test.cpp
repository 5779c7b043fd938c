// How the Vuvizoduv family names what lies below the home directory: DF names that spell
// logical paths, read back whatever their length, and the object-file names.
#include <gtest/gtest.h>

#include <string>

#include "appfs/fs_vuvizoduv.h"
#include "appfs/vuvizoduv_names.h"
#include "support/hex.h"
#include "support/raised.h"

using namespace libapdu;
using namespace libapdu::vuvizoduv;
using namespace testing_support;

namespace {

// Each path element becomes two bytes, low byte first (0x0A17 gives 17 0A), with 00 padding to 16
// bytes; eight elements fill the name exactly, and nine raise 0x6B00.
TEST(VuvizoduvNames, DfNamesSpellTheLogicalPathLowByteFirst) {
    EXPECT_EQ(dfNameOf({0xE00E}), hex("0E E0 00 00 00 00 00 00 00 00 00 00 00 00 00 00"));
    EXPECT_EQ(dfNameOf({0xE00E, 0x0B00, 0x0A17}), hex("0E E0 00 0B 17 0A 00 00 00 00 00 00 00 00 00 00"));
    EXPECT_EQ(dfNameOf({1, 2, 3, 4, 5, 6, 7, 8}), hex("01 00 02 00 03 00 04 00 05 00 06 00 07 00 08 00"));
    EXPECT_EQ(dfNameOf({}), bytes(16, 0));
    EXPECT_EQ(raised([] { dfNameOf({1, 2, 3, 4, 5, 6, 7, 8, 9}); }), 0x6B00);
}

// Reading back takes byte pairs low first and drops only trailing zero pairs, so an inner 0x0000
// stays in the path.
TEST(VuvizoduvNames, DfNamesReadBack) {
    struct Case {
        const char* name;
        path expected;
    };
    // Names longer than 16 bytes are cut, and shorter ones are filled with 00, so 0E E0 01 reads
    // as E00E then 0x0001.
    const Case cases[] = {
        {"00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", {}},
        {"0E E0 00 00 17 0A 00 00 00 00 00 00 00 00 00 00", {0xE00E, 0x0000, 0x0A17}},
        {"01 00 02 00 03 00 04 00 05 00 06 00 07 00 08 00", {1, 2, 3, 4, 5, 6, 7, 8}},
        // Cut to 16 bytes, or filled with 00.
        {"01 00 02 00 03 00 04 00 05 00 06 00 07 00 08 00 09 00", {1, 2, 3, 4, 5, 6, 7, 8}},
        {"0E E0 01", {0xE00E, 0x0001}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(logicalPathOf(hex(c.name)), c.expected) << c.name;
}

// In the private directory, 0x0200-0x021D name kxs plus the low byte in hex without a leading
// zero, and 0x0220-0x023D name kss with 0x20 taken off. In the public directory, 0x8400-0x841D and
// 0x8420-0x843D name kxc and ksc with two hex digits. Anything else gets no name.
TEST(VuvizoduvNames, ObjectFileNames) {
    struct Case {
        path directory;
        u16 fid;
        const char* name;
    };
    const path& priv = CFSVuvizoduv::PRIVATE_DIR;
    const path& pub = CFSVuvizoduv::PUBLIC_DIR;
    const Case cases[] = {
        {priv, 0x0200, "kxs0"},  {priv, 0x0205, "kxs5"},  {priv, 0x021D, "kxs1d"},
        {priv, 0x021E, ""},      {priv, 0x021F, ""},      {priv, 0x0220, "kss0"},
        {priv, 0x0221, "kss1"},  {priv, 0x023D, "kss1d"}, {priv, 0x023E, ""},
        {priv, 0x0300, ""},      {priv, 0x8400, ""},      {pub, 0x8400, "kxc00"},
        {pub, 0x841D, "kxc1d"},  {pub, 0x841E, ""},       {pub, 0x8425, "ksc05"},
        {pub, 0x843D, "ksc1d"},  {pub, 0x0205, ""},       {CFSVuvizoduv::ROZIRA_HOMEDIR, 0x0205, ""},
    };
    for (const Case& c : cases) {
        const bytes name = objectFileName(c.directory, c.fid);
        // The name is compared as text; an empty string means no name is given.
        EXPECT_EQ(std::string(name.begin(), name.end()), c.name) << std::hex << c.fid;
    }
}

}  // namespace
