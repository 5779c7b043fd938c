/*
 * Exercises CTLV, the simple-TLV reader. A tag is one byte, and a length is either one byte or FF
 * followed by two bytes read high first. Like the BER reader, it gives views into the caller's
 * buffer. A root built from pointer and size has tag 0 and scans the whole buffer, and getChild
 * finds children one level down by tag. Every failure is expected as a thrown int 0. Tag bytes 00
 * and FF are not elements: they end a scan and are refused when decoded directly.
 */
#include <gtest/gtest.h>

#include "support/hex.h"
#include "throws_zero.h"
#include "tlv.h"

using libapdu::bytes;
using libapdu::operator<<;
using namespace testing_support;

namespace {

// The root's value is all of data, and the views it returns point into data.
CTLV rootOver(const bytes& data) { return CTLV(data.data(), data.size()); }

}  // namespace

TEST(SimpleTlv, FindsChildrenByTagInBothLengthForms) {
    // Offsets: 01 02 AA BB fills bytes 0 to 3, and the header 02 FF 00 03 fills 4 to 7, so child
    // 2's three value bytes start at 8 and run to the end.
    const bytes data = hex("01 02 AA BB 02 FF 00 03 01 02 03");
    const CTLV root = rootOver(data);
    EXPECT_EQ(root.tag(), 0u);

    const CTLV two = root.getChild(2);
    EXPECT_EQ(two.tag(), 2u);
    EXPECT_EQ(two.size(), 3u);
    EXPECT_EQ(two.asBytes(), hex("01 02 03"));
    // A view, not a copy: the value sits behind the four header bytes in the caller's buffer.
    EXPECT_EQ(two.begin(), data.data() + 8);
    EXPECT_EQ(two.end(), data.data() + data.size());

    EXPECT_EQ(root.getChild(1).asNumber(), 0xAABBu);
    EXPECT_TRUE(throwsZero([&] { root.getChild(3); }));
}

// A 00 or FF where a tag is expected ends the scan, so the 02 element placed after either one is
// never reached.
TEST(SimpleTlv, FillerByteStopsTheScan) {
    const bytes data = hex("01 01 05 00 00 02 01 07");
    const CTLV root = rootOver(data);
    EXPECT_EQ(root.getChild(1).asNumber(), 5u);
    EXPECT_TRUE(throwsZero([&] { root.getChild(2); }));

    const bytes padded = hex("01 01 05 FF 02 01 07");
    EXPECT_TRUE(throwsZero([&] { rootOver(padded).getChild(2); }));
}

// From the 01 at offset 0, the scan skips the 02 element and finds 01 01 07; from that last 01,
// nothing is left. Any child can serve as the start point, so starting after the 02 element also
// finds the last 01.
TEST(SimpleTlv, EarlierChildLeadsToTheNextOfTheSameTag) {
    const bytes data = hex("01 01 05 02 01 06 01 01 07");
    const CTLV root = rootOver(data);
    const CTLV first = root.getChild(1);
    const CTLV second = root.getChild(1, &first);
    EXPECT_EQ(second.asNumber(), 7u);
    EXPECT_TRUE(throwsZero([&] { root.getChild(1, &second); }));
    const CTLV afterTwo = root.getChild(2);
    EXPECT_EQ(root.getChild(1, &afterTwo).asNumber(), 7u);
}

// The earlier child lies in another buffer, so there is nothing to resume from and the lookup
// fails.
TEST(SimpleTlv, EarlierChildFromElsewhereIsRefused) {
    const bytes data = hex("01 01 05 01 01 06");
    const bytes other = hex("01 01 09");
    const CTLV foreign = rootOver(other).getChild(1);
    EXPECT_TRUE(throwsZero([&] { rootOver(data).getChild(1, &foreign); }));
}

// Both constructors must agree on every case. FE is the largest one-byte length, because FF
// switches to the two-byte form. The two-byte form is also accepted for short and empty values,
// and FE works as an ordinary tag.
TEST(SimpleTlv, ElementHeaders) {
    struct Case {
        const char* name;
        bytes encoding;
        libapdu::u32 tag;
        std::size_t header;
        std::size_t size;
    };
    // The 2 header bytes plus 0xFE value bytes, so the buffer ends exactly with the value.
    bytes longest = hex("05 FE");
    longest.resize(2 + 0xFE, 0x11);
    bytes twoByte = hex("05 FF 01 00");
    twoByte.resize(4 + 0x100, 0x22);
    const Case cases[] = {
        {"empty value", hex("05 00"), 5, 2, 0},
        {"one-byte length", hex("7E 02 AA BB"), 0x7E, 2, 2},
        {"longest one-byte length", longest, 5, 2, 0xFE},
        {"two-byte length", twoByte, 5, 4, 0x100},
        {"two-byte form for a short value", hex("05 FF 00 03 01 02 03"), 5, 4, 3},
        {"two-byte form for an empty value", hex("FE FF 00 00"), 0xFE, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CTLV bounded(c.encoding.data(), c.encoding.data() + c.encoding.size());
        const CTLV trusted(c.encoding.data());
        for (const CTLV& e : {bounded, trusted}) {
            EXPECT_EQ(e.tag(), c.tag);
            EXPECT_EQ(e.size(), c.size);
            EXPECT_EQ(e.begin(), c.encoding.data() + c.header);
            EXPECT_EQ(e.end(), c.encoding.data() + c.encoding.size());
        }
    }
}

// Decoding straight at a 00 or FF tag byte fails with or without an end pointer, matching their
// role as scan terminators.
TEST(SimpleTlv, FillerTagBytesAreNoElements) {
    for (const char* text : {"00 01 05", "FF 01 05"}) {
        SCOPED_TRACE(text);
        const bytes e = hex(text);
        EXPECT_TRUE(throwsZero([&] { CTLV(e.data()); }));
        EXPECT_TRUE(throwsZero([&] { CTLV(e.data(), e.data() + e.size()); }));
    }
}

TEST(SimpleTlv, NestedValues) {
    // A1 holds 01 and 02 in its six-byte value, and a second 02 with value 9 follows A1 in the
    // root.
    const bytes data = hex("A1 06 01 01 05 02 01 07 02 01 09");
    const CTLV outer = rootOver(data).getChild(0xA1);
    EXPECT_EQ(outer.getChild(2).asNumber(), 7u);
    EXPECT_EQ(outer.getChild(1).asNumber(), 5u);
    // The scan ends with the enclosing value, even though the buffer goes on.
    const CTLV seven = outer.getChild(2);
    EXPECT_TRUE(throwsZero([&] { outer.getChild(2, &seven); }));
    EXPECT_EQ(rootOver(data).getChild(2).asNumber(), 9u);
}

// Three ways a length can overrun: past the parent's value, past the buffer with a one-byte length
// (5 declared, 2 present), and an FF form whose second length byte is missing.
TEST(SimpleTlv, ElementLongerThanItsEnclosingValueIsRefused) {
    // The inner element claims five bytes; its parent holds three, the buffer plenty more.
    const bytes data = hex("A1 03 01 05 AA BB CC DD EE");
    const CTLV outer = rootOver(data).getChild(0xA1);
    EXPECT_TRUE(throwsZero([&] { outer.getChild(1); }));

    const bytes overlong = hex("01 05 AA BB");
    EXPECT_TRUE(throwsZero([&] { rootOver(overlong).getChild(1); }));
    const bytes shortTwoByte = hex("01 FF 00");
    EXPECT_TRUE(throwsZero([&] { rootOver(shortTwoByte).getChild(1); }));
}

// A zero-size root has nothing to scan, whether its pointer is null or points at a valid element,
// so every lookup fails.
TEST(SimpleTlv, EmptyRootHasNoChildren) {
    EXPECT_TRUE(throwsZero([] { CTLV(nullptr, std::size_t{0}).getChild(1); }));
    const bytes data = hex("01 01 05");
    EXPECT_TRUE(throwsZero([&] { CTLV(data.data(), std::size_t{0}).getChild(1); }));
}

// Every prefix of a valid encoding gets a buffer of its own, exactly that long, so a read
// past the end shows under AddressSanitizer.
TEST(SimpleTlv, TruncationAtEveryByteThrowsZero) {
    // Three elements: 01 02 AA BB, then 02 FF 00 03 01 02 03, then A1 05 around 03 03 CC DD EE, 18
    // bytes in all. walk reads all three, including the nested one.
    const bytes full = hex("01 02 AA BB 02 FF 00 03 01 02 03 A1 05 03 03 CC DD EE");
    auto walk = [](const bytes& data) {
        const CTLV root(data.data(), data.size());
        bytes seen = root.getChild(1).asBytes();
        seen << root.getChild(2).asBytes();
        seen << root.getChild(0xA1).getChild(3).asBytes();
        return seen;
    };
    ASSERT_EQ(walk(full), hex("AA BB 01 02 03 CC DD EE"));
    // Prefixes of 0 to 17 bytes, each in a vector of exactly that size.
    for (std::size_t k = 0; k < full.size(); ++k) {
        SCOPED_TRACE(k);
        const bytes cut(full.begin(), full.begin() + k);
        EXPECT_TRUE(throwsZero([&] { walk(cut); }));
    }
}

// Covers every cut of a five-byte element and of a 260-byte element in the FF form, including cuts
// between FF and its two length bytes.
TEST(SimpleTlv, BoundedElementTruncatedAtEveryByteThrowsZero) {
    bytes twoByte = hex("05 FF 01 00");
    twoByte.resize(4 + 0x100, 0x22);
    for (const bytes& full : {hex("05 03 01 02 03"), twoByte}) {
        for (std::size_t k = 0; k < full.size(); ++k) {
            SCOPED_TRACE(k);
            const bytes cut(full.begin(), full.begin() + k);
            EXPECT_TRUE(throwsZero([&] { CTLV(cut.data(), cut.data() + cut.size()); }));
        }
    }
}

// Each value is read twice: by getle directly and by asNumber on an 01 element built around it.
// Five bytes keep only the first four, and getle with a count of 0 gives 0 even over non-zero
// bytes.
TEST(SimpleTlv, NumbersReadHighByteFirstFromAtMostFourBytes) {
    struct Case {
        const char* value;
        libapdu::u32 number;
    };
    const Case cases[] = {
        {"", 0},
        {"7F", 0x7F},
        {"01 02", 0x0102},
        {"FF FF FF FF", 0xFFFFFFFF},
        {"01 02 03 04 05", 0x01020304},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const bytes value = hex(c.value);
        EXPECT_EQ(CTLV::getle(value.data(), value.size()), c.number);
        bytes element = hex("01");
        // The length byte is the value's size, at most 5 here, so the one-byte length form
        // applies.
        element << static_cast<libapdu::u8>(value.size()) << value;
        EXPECT_EQ(CTLV(element.data(), element.data() + element.size()).asNumber(), c.number);
    }
    const bytes big = repeat(0xAB, 8);
    EXPECT_EQ(CTLV::getle(big.data(), 0), 0u);
}
