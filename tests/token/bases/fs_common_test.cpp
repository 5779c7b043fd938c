// The file-system base: chunked byte-range transfers, the reserved identifiers, the user PIN
// reference and the FIPS answer, on a family that only records its chunks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "appfs/fs_common.h"
#include "support/memory_facets.h"
#include "support/raised.h"

using namespace libapdu;
using namespace testing_support;

namespace {

// One recorded read or write, holding its start offset and byte count; the equality lets whole
// lists be compared.
struct Chunk {
    u16 offset;
    std::size_t length;
    bool operator==(const Chunk& o) const { return offset == o.offset && length == o.length; }
};

// A family whose chunks go to a 64 KiB file image in memory.
class RecordingFS : public CFSCommon {
public:
    explicit RecordingFS(IApplet* applet, u16 chunk) : CFSCommon(applet), m_chunk(chunk) {
        // Each byte holds i × 7 cut to a byte, so a chunk read from the wrong offset shows up in
        // the comparison.
        for (std::size_t i = 0; i < m_file.size(); ++i) m_file[i] = static_cast<u8>(i * 7);
    }

    using CFSCommon::isFips;
    using CFSCommon::pinUser;
    using CFSCommon::valid_name;

    std::vector<Chunk> reads, writes;
    bytes m_file = bytes(0x10000);
    // -1 never fails; any other value counts down once per chunk, and the chunk that finds it at
    // zero raises 0x6F00 before being recorded.
    int failAtChunk = -1;

protected:
    void read_bit(bytes& chunk, u16 offset) override {
        step();
        reads.push_back({offset, chunk.size()});
        for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = m_file[offset + i];
    }
    void write_bit(const bytes& chunk, u16 offset) override {
        step();
        writes.push_back({offset, chunk.size()});
        for (std::size_t i = 0; i < chunk.size(); ++i) m_file[offset + i] = chunk[i];
    }
    // A zero here stands for a family without a chunk length.
    u16 bit_size() override { return m_chunk; }

private:
    void step() {
        // Post-decrement: with 1, the first chunk passes and the second raises, which leaves the
        // value at -1.
        if (failAtChunk-- == 0) Raise(0x6F00);
    }
    u16 m_chunk;
};

class FixedFipsInfo : public IAppInfo {
public:
    bool isFips() override { return fips; }
    bool fips = false;
};

class BaseApplet : public MemoryApplet {
public:
    // m_info is replaced so the test can set the FIPS answer; the static_cast in fipsInfo relies
    // on this constructor.
    BaseApplet() { m_info.reset(new FixedFipsInfo); }
    FixedFipsInfo& fipsInfo() { return static_cast<FixedFipsInfo&>(*m_info); }
};

}  // namespace

TEST(FSCommonTransfers, ChunksFollowTheFamilyLength) {
    struct Case {
        std::string name;
        u16 chunk;
        std::size_t length;
        u16 offset;
        std::vector<Chunk> expected;
    };
    const std::vector<Case> cases = {
        {"short last chunk", 200, 450, 10, {{10, 200}, {210, 200}, {410, 50}}},
        {"exact multiple", 100, 300, 0, {{0, 100}, {100, 100}, {200, 100}}},
        {"shorter than one chunk", 245, 16, 5, {{5, 16}}},
        {"empty buffer", 200, 0, 0, {}},
        {"up to the last byte", 255, 300, 0xFFFF - 299, {{0xFFFF - 299, 255}, {0xFFFF - 44, 45}}},
    };
    // Every chunk has the family length except a shorter last one. The last case ends at 0xFFFF -
    // 44 + 45 = 0x10000, just past the last offset, and is still accepted.
    for (const Case& c : cases) {
        BaseApplet applet;
        RecordingFS fs(&applet, c.chunk);
        bytes buffer(c.length, 0xEE);
        fs.read(buffer, c.offset);
        EXPECT_EQ(fs.reads, c.expected) << c.name;
        EXPECT_EQ(buffer, bytes(fs.m_file.begin() + c.offset,
                                fs.m_file.begin() + c.offset + c.length))
            << c.name;

        const bytes data(c.length, 0x5A);
        // Writing the same length back must split into the same chunks as the read did.
        fs.write(data, c.offset);
        EXPECT_EQ(fs.writes, c.expected) << c.name;
        EXPECT_EQ(bytes(fs.m_file.begin() + c.offset, fs.m_file.begin() + c.offset + c.length),
                  data)
            << c.name;
    }
}

TEST(FSCommonTransfers, RangesPastTheLastOffsetAreRefusedBeforeAnyChunk) {
    BaseApplet applet;
    RecordingFS fs(&applet, 200);
    bytes buffer(2);
    // Two bytes at 0xFFFF would end at 0x10001; reads are refused with 0x6282 and writes with
    // 0x6A84, before any chunk.
    EXPECT_EQ(raised([&] { fs.read(buffer, 0xFFFF); }), 0x6282);
    EXPECT_EQ(raised([&] { fs.write(bytes(2, 1), 0xFFFF); }), 0x6A84);
    bytes big(0x10001);
    EXPECT_EQ(raised([&] { fs.read(big, 0); }), 0x6282);
    EXPECT_EQ(raised([&] { fs.write(bytes(0x10001), 0); }), 0x6A84);
    EXPECT_TRUE(fs.reads.empty());
    EXPECT_TRUE(fs.writes.empty());

    // The whole 64 KiB from offset 0 is the largest range that is accepted.
    bytes whole(0x10000);
    EXPECT_EQ(raised([&] { fs.read(whole, 0); }), NO_ERROR);
    EXPECT_EQ(fs.reads.back().offset, 0xFF78);  // 327 chunks of 200, then 136 bytes
}

TEST(FSCommonTransfers, AFamilyWithoutAChunkLengthFails) {
    BaseApplet applet;
    // A chunk length of 0 refuses any non-empty transfer, but an empty read never needs a chunk.
    RecordingFS fs(&applet, 0);
    bytes buffer(10);
    EXPECT_EQ(raised([&] { fs.read(buffer, 0); }), 0x6282);
    EXPECT_EQ(raised([&] { fs.write(bytes(10), 0); }), 0x6A84);
    bytes empty;
    EXPECT_EQ(raised([&] { fs.read(empty, 0); }), NO_ERROR);
}

TEST(FSCommonTransfers, TheFirstFailingChunkEndsTheTransfer) {
    BaseApplet applet;
    RecordingFS fs(&applet, 100);
    fs.failAtChunk = 1;
    bytes buffer(250, 0xEE);
    EXPECT_EQ(raised([&] { fs.read(buffer, 0); }), 0x6F00);
    EXPECT_EQ(fs.reads.size(), 1u);
    EXPECT_EQ(buffer[99], fs.m_file[99]);  // the chunk already read stays
    EXPECT_EQ(buffer[100], 0xEE);

    // After the failed read failAtChunk is -1, so 2 lets two chunks of 100 through and fails the
    // third; byte 199 lies in the second chunk.
    fs.failAtChunk = 2;
    EXPECT_EQ(raised([&] { fs.write(bytes(250, 0x11), 0); }), 0x6F00);
    EXPECT_EQ(fs.writes.size(), 2u);
    EXPECT_EQ(fs.m_file[199], 0x11);  // chunks already written stay written
}

TEST(FSCommonPolicies, ReservedIdentifiers) {
    // 3F00, 3FFF, 0000 and FFFF are refused with 0x6900, while other identifiers pass.
    for (u16 fid : {0x3F00, 0x3FFF, 0x0000, 0xFFFF})
        EXPECT_EQ(raised([&] { RecordingFS::valid_name(fid); }), 0x6900) << fid;
    for (u16 fid : {0x0001, 0x3F3F, 0xE00E})
        EXPECT_EQ(raised([&] { RecordingFS::valid_name(fid); }), NO_ERROR) << fid;
}

TEST(FSCommonPolicies, UserPinReferenceAndFipsComeFromTheSiblingsAtEachCall) {
    BaseApplet applet;
    RecordingFS fs(&applet, 10);
    // pinUser is the low byte of the last identifier in the user PIN path, so 0x0102 gives 0x02,
    // and an empty path raises 0x6B00.
    applet.memoryPin().setUserPath({0x3F00, 0x0102});
    EXPECT_EQ(fs.pinUser(), 0x02);
    applet.memoryPin().setUserPath({0x0011});
    EXPECT_EQ(fs.pinUser(), 0x11);
    applet.memoryPin().setUserPath({});
    EXPECT_EQ(raised([&] { fs.pinUser(); }), 0x6B00);

    EXPECT_FALSE(fs.isFips());
    // isFips reads the applet's info at each call, so the change shows without a new RecordingFS.
    applet.fipsInfo().fips = true;
    EXPECT_TRUE(fs.isFips());
}
