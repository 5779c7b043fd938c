/*
 * Exercises the BER-TLV reader CBERTLV over hand-written hex encodings. An element is decoded from
 * its header, either from a start pointer alone or from start and end pointers, and both forms
 * must agree. A root built from pointer and size acts as a constructed element whose value is the
 * whole buffer. getChild scans one level of an element's value for a full tag match and returns
 * another view into the same buffer. Every failure is expected as a thrown int 0, checked through
 * throwsZero.
 */
#include <gtest/gtest.h>

#include "support/hex.h"
#include "throws_zero.h"
#include "tlv.h"

using libapdu::bytes;
using libapdu::operator<<;
using libapdu::u32;
using namespace testing_support;

namespace {

// A root has no header; its value is all of data. The views it hands out point into data, so data
// must outlive them.
CBERTLV rootOver(const bytes& data) { return CBERTLV(data.data(), data.size()); }

// A header followed by n value bytes of 0x5A.
bytes withValue(const char* header, std::size_t n) {
    // The header comes first, then n bytes of 0x5A, so the declared length is met exactly and
    // end() falls on the buffer's end.
    bytes e = hex(header);
    e << repeat(0x5A, n);
    return e;
}

}  // namespace

// The value starts after the two header bytes 30 03, so begin() is data + 2 and size() is 3. The
// nested 02 01 05 reads as the number 5.
TEST(BerTlv, ConstructedChildOfARoot) {
    const bytes data = hex("30 03 02 01 05");
    const CBERTLV sequence = rootOver(data).getChild(0x30);
    EXPECT_EQ(sequence.tag(), 0x30u);
    EXPECT_EQ(sequence.size(), 3u);
    EXPECT_EQ(sequence.begin(), data.data() + 2);
    EXPECT_EQ(sequence.getChild(0x02).asNumber(), 5u);
}

// Each case is decoded twice, bounded and unbounded. Both views must give the tag, the value
// length, the value start (header bytes past the encoding's start) and an end at the encoding's
// end.
TEST(BerTlv, ElementHeaders) {
    struct Case {
        const char* name;
        bytes encoding;
        u32 tag;
        std::size_t header;
        std::size_t size;
    };
    // Multi-byte tags come back with the first tag byte lowest, so 1F 81 02 is 0x02811F. A first
    // byte of 5F, 7F, 9F or FF is a whole tag, while 1F begins a longer one. Lengths 81 to 84 take
    // one to four following bytes, high first, and a long form for a short length is accepted. In
    // the last case the tag takes three bytes and 82 01 01 gives 257, so the header is 6 bytes.
    const Case cases[] = {
        {"two-byte tag", hex("1F 20 01 AA"), 0x201F, 3, 1},
        {"three-byte tag", hex("1F 81 02 00"), 0x02811F, 4, 0},
        {"longest three-byte tag", hex("1F FF 7F 00"), 0x7FFF1F, 4, 0},
        {"5F is a one-byte tag", withValue("5F 20", 0x20), 0x5F, 2, 0x20},
        {"7F is a one-byte tag", withValue("7F 49", 0x49), 0x7F, 2, 0x49},
        {"9F is a one-byte tag", hex("9F 01 AA"), 0x9F, 2, 1},
        {"FF is a one-byte tag", hex("FF 00"), 0xFF, 2, 0},
        {"longest short length", withValue("04 7F", 0x7F), 0x04, 2, 0x7F},
        {"81 80 is 128", withValue("04 81 80", 128), 0x04, 3, 128},
        {"81 with a short length", withValue("04 81 05", 5), 0x04, 3, 5},
        {"82 01 00 is 256", withValue("04 82 01 00", 256), 0x04, 4, 256},
        {"83 00 01 00 is 256", withValue("04 83 00 01 00", 256), 0x04, 5, 256},
        {"84 00 00 01 00 is 256", withValue("04 84 00 00 01 00", 256), 0x04, 6, 256},
        {"multi-byte tag and long length", withValue("1F 81 02 82 01 01", 257), 0x02811F, 6,
         257},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CBERTLV bounded(c.encoding.data(), c.encoding.data() + c.encoding.size());
        const CBERTLV trusted(c.encoding.data());
        for (const CBERTLV& e : {bounded, trusted}) {
            EXPECT_EQ(e.tag(), c.tag);
            EXPECT_EQ(e.size(), c.size);
            EXPECT_EQ(e.begin(), c.encoding.data() + c.header);
            EXPECT_EQ(e.end(), c.encoding.data() + c.encoding.size());
        }
    }
}

// Each bad header must fail the same way in three places: unbounded, bounded, and found as a child
// of a root. The last two use the length forms 85 and FF.
TEST(BerTlv, MalformedHeadersThrowZero) {
    const char* headers[] = {
        "1F 1E 00",        // second tag byte 1E
        "1F 00 00",        // second tag byte 00
        "1F 80 00",        // second tag byte 80
        "1F 81 81 00 00",  // a fourth tag byte would follow
        "04 80 00 00",     // indefinite length
        "04 85 00 00 00 00 01 AA",
        "04 FF 00",
    };
    for (const char* text : headers) {
        SCOPED_TRACE(text);
        const bytes e = hex(text);
        EXPECT_TRUE(throwsZero([&] { CBERTLV(e.data()); }));
        EXPECT_TRUE(throwsZero([&] { CBERTLV(e.data(), e.data() + e.size()); }));
        EXPECT_TRUE(throwsZero([&] { rootOver(e).getChild(0x04); }));
    }
}

TEST(BerTlv, ChildrenOnlyInConstructedElements) {
    // Tag 80 has the constructed bit 0x20 clear, so asking it for a child fails even though its
    // value holds a valid element.
    const bytes primitive = hex("80 03 02 01 05");
    const CBERTLV element(primitive.data(), primitive.data() + primitive.size());
    EXPECT_TRUE(throwsZero([&] { element.getChild(0x02); }));

    // The constructed bit alone decides, whatever the class bits.
    const bytes contextConstructed = hex("A0 03 02 01 05");
    const CBERTLV a0(contextConstructed.data());
    EXPECT_EQ(a0.getChild(0x02).asNumber(), 5u);

    // A root is constructed even though it has no tag of its own.
    EXPECT_EQ(rootOver(primitive).getChild(0x80).size(), 3u);
}

// The root holds three siblings: a three-byte tag 1F 81 02, a nest 70 > A1 > 30 holding 02 and 04,
// and a two-byte tag 1F 20. getChild walks one level only, so nested elements are reached by
// chaining calls.
TEST(BerTlv, DeepNestingAndMultiByteTags) {
    const bytes data = hex(
        "1F 81 02 01 BB "
        "70 0A A1 08 30 06 02 01 05 04 01 06 "
        "1F 20 01 AA");
    const CBERTLV root = rootOver(data);
    EXPECT_EQ(root.getChild(0x02811F).asBytes(), hex("BB"));
    EXPECT_EQ(root.getChild(0x201F).asBytes(), hex("AA"));
    const CBERTLV inner = root.getChild(0x70).getChild(0xA1).getChild(0x30);
    EXPECT_EQ(inner.getChild(0x02).asNumber(), 5u);
    EXPECT_EQ(inner.getChild(0x04).asNumber(), 6u);
    // A tag is matched in full: the first byte of a multi-byte tag is not that tag.
    EXPECT_TRUE(throwsZero([&] { root.getChild(0x1F); }));
    // Children are looked for in this element's value only.
    EXPECT_TRUE(throwsZero([&] { root.getChild(0x30); }));
}

// Passing an earlier child makes the scan resume after it. From the first 04, the 05 00 sibling is
// skipped and the second 04 is found; from that one, nothing is left. An earlier child from
// another buffer is refused.
TEST(BerTlv, EarlierChildLeadsToTheNextOfTheSameTag) {
    const bytes data = hex("04 01 01 05 00 04 02 02 02");
    const CBERTLV root = rootOver(data);
    const CBERTLV first = root.getChild(0x04);
    const CBERTLV second = root.getChild(0x04, &first);
    EXPECT_EQ(second.asBytes(), hex("02 02"));
    EXPECT_TRUE(throwsZero([&] { root.getChild(0x04, &second); }));

    const bytes other = hex("04 01 09");
    const CBERTLV foreign = rootOver(other).getChild(0x04);
    EXPECT_TRUE(throwsZero([&] { root.getChild(0x04, &foreign); }));
}

// An element must fit inside its parent's value, not merely inside the buffer: 04 05 in a
// three-byte value fails even though six bytes follow it.
TEST(BerTlv, ElementLongerThanItsEnclosingValueIsRefused) {
    // The inner element claims five bytes; its parent holds three, the buffer plenty more.
    const bytes data = hex("30 03 04 05 AA BB CC DD EE");
    const CBERTLV sequence = rootOver(data).getChild(0x30);
    EXPECT_TRUE(throwsZero([&] { sequence.getChild(0x04); }));

    // A four-byte length far beyond the buffer.
    const bytes huge = hex("04 84 FF FF FF FF 00");
    EXPECT_TRUE(throwsZero([&] { rootOver(huge).getChild(0x04); }));
}

// asNumber reads high byte first from at most the first four value bytes. Of 01 02 03 04 05 the
// fifth byte is dropped, giving 0x01020304, and an empty value gives 0. getle uses the same order:
// 01 02 03 gives 0x010203.
TEST(BerTlv, NumbersReadHighByteFirstFromAtMostFourBytes) {
    const bytes five = hex("02 05 01 02 03 04 05");
    EXPECT_EQ(CBERTLV(five.data()).asNumber(), 0x01020304u);
    const bytes empty = hex("02 00");
    EXPECT_EQ(CBERTLV(empty.data()).asNumber(), 0u);
    EXPECT_EQ(CBERTLV::getle(five.data() + 2, 3), 0x010203u);
}

// Every prefix of a valid encoding gets a buffer of its own, exactly that long, so a read
// past the end shows under AddressSanitizer.
TEST(BerTlv, TruncationAtEveryByteThrowsZero) {
    // The buffer holds three elements: a three-byte-tag element with an 81 length, a 30 with a
    // two-byte length around an 04 element, and a 5F element. walk reads all of them, so any
    // shorter prefix cuts through some header or value it needs.
    const bytes full = hex(
        "1F 81 02 81 03 AA BB CC "
        "30 82 00 05 04 03 01 02 03 "
        "5F 01 77");
    // walk concatenates the three values it reads and fails by throwing as soon as any lookup
    // does.
    auto walk = [](const bytes& data) {
        const CBERTLV root(data.data(), data.size());
        bytes seen = root.getChild(0x02811F).asBytes();
        seen << root.getChild(0x30).getChild(0x04).asBytes();
        seen << root.getChild(0x5F).asBytes();
        return seen;
    };
    ASSERT_EQ(walk(full), hex("AA BB CC 01 02 03 77"));
    // k runs from 0 to size - 1, so the empty buffer is tried and the full one is not. Each cut is
    // a fresh vector of exactly k bytes.
    for (std::size_t k = 0; k < full.size(); ++k) {
        SCOPED_TRACE(k);
        const bytes cut(full.begin(), full.begin() + k);
        EXPECT_TRUE(throwsZero([&] { walk(cut); }));
    }
}

// Here the bounded constructor alone must notice the cut. The prefixes end inside a multi-byte
// tag, inside the four-byte length 84 00 00 00 02, or inside a value.
TEST(BerTlv, BoundedElementTruncatedAtEveryByteThrowsZero) {
    for (const bytes& full : {hex("1F 81 02 81 03 AA BB CC"), hex("04 84 00 00 00 02 01 02"),
                              hex("30 82 00 05 04 03 01 02 03")}) {
        for (std::size_t k = 0; k < full.size(); ++k) {
            SCOPED_TRACE(k);
            const bytes cut(full.begin(), full.begin() + k);
            EXPECT_TRUE(throwsZero([&] { CBERTLV(cut.data(), cut.data() + cut.size()); }));
        }
    }
}
