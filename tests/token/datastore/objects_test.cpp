// The DataStore object commands byte for byte, the enumeration's paging and its guards
// against a card that repeats itself, and the sequences that store and rewrite objects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "appfs/datastore_objects.h"
#include "applet_datastore.h"
#include "datastore_script.h"
#include "support/raised.h"
#include "support/scripted_sender.h"

using namespace libapdu;
using namespace datastore_script;
using namespace testing_support;

namespace {

// Store adds the object commands over the applet that Transcript supplies, so every exchange runs
// through Transcript's card script.
struct Store : Transcript {
    CDataStoreObjects objects{&applet};
};

// Keeps record order and repeats, so the comparisons catch both a missing and a doubled handle.
std::vector<u16> handlesOf(const std::vector<tagRecordInfo>& records) {
    std::vector<u16> out;
    for (const tagRecordInfo& r : records) out.push_back(r.handle);
    return out;
}

}  // namespace

TEST(DataStoreObjects, CommandBytesAsTheCommandSetDefinesThem) {
    Store s;
    // The open buffer carries the size 01 F4 = 500. Commit new carries 01 for a new object, then
    // 01 for private and the label 0B F1, and its answer 00 07 is the handle. Commit into an
    // existing object starts with 00 and then the handle. Read carries handle, offset 01 90 = 400
    // and length 00 C8 = 200. Write buffer carries offset, length 00 02 and the bytes. Enumeration
    // starts at handle 0, and after the record with handle 0x11 it asks again from 0x12.
    s.card.expect("80 20 10 00 02 01 F4 00", OK)
        .expect("80 20 50 00 04 01 01 0B F1 00", "00 07 90 00")
        .expect("80 20 50 00 03 00 00 07 00", OK)
        .expect("80 20 20 00 02 00 07 00", OK)
        .expect("80 20 30 00 06 00 07 01 90 00 C8 00", "AA BB 90 00")
        .expect("80 20 40 00 06 00 C8 00 02 01 02 00", OK)
        .expect("80 20 60 00 02 00 00 00", records({{0x11, 0x4444, 0, 1}}))
        .expect("80 20 60 00 02 00 12 00", OK);
    EXPECT_EQ(s.objects.storeNew(0x01F4, true, 0x0BF1), 0x0007);
    s.objects.commitExisting(0x0007);
    s.objects.remove(0x0007);
    EXPECT_EQ(s.objects.read(0x0007, 400, 200, false), hex("AA BB"));
    s.objects.writeBuffer(0x00C8, hex("01 02"), false);
    EXPECT_EQ(s.objects.enumerate().size(), 1u);
}

TEST(DataStoreObjects, RecordsComeBigEndian) {
    // Each record is 7 bytes: handle, label, a privacy byte and size, with the two-byte fields
    // big-endian.
    const bytes wire = hex("01 02 0B F1 01 07 D0");
    const tagRecordInfo r = tagRecordInfo::fromWire(wire.data());
    EXPECT_EQ(r.handle, 0x0102);
    EXPECT_EQ(r.label, 0x0BF1);
    EXPECT_EQ(r.priv, 0x01);
    EXPECT_EQ(r.size, 0x07D0);
}

TEST(DataStoreEnumeration, PagesUntilAnAnswerWithoutRecords) {
    Store s;
    // An empty successful answer ends the listing at once.
    s.card.expect(enumerate(0), OK);
    EXPECT_TRUE(s.objects.enumerate().empty());

    Store twenty;
    std::string page;
    for (unsigned h = 1; h <= 20; ++h) page += w(h) + " 44 44 00 00 10 ";
    // The next request starts at the last record's handle plus one, 20 + 1 = 21.
    twenty.card.expect(enumerate(0), page + "90 00").expect(enumerate(21), OK);
    EXPECT_EQ(twenty.objects.enumerate().size(), 20u);
}

TEST(DataStoreEnumeration, MisshapenAnswersAndRepeatingCards) {
    struct Case {
        std::string name;
        std::vector<std::pair<std::string, std::string>> steps;
        int code;
        std::vector<u16> handles;
    };
    // Records are 7 bytes, so 15 or 8 data bytes raise 0x6281, and the refusal 67 01 becomes
    // 0x6A82. A page bringing only handles already seen ends the listing without error. A record
    // with handle FFFF ends it, and neither that record nor later ones are kept. The next start
    // follows the last record, not the largest: after 5 and 3 it asks from 4, the repeated 5 is
    // dropped, and first-seen order stays.
    const std::vector<Case> cases = {
        {"15 data bytes", {{enumerate(0), "00 01 44 44 00 00 10 00 02 44 44 00 00 10 00 90 00"}}, 0x6281, {}},
        {"8 data bytes", {{enumerate(0), "00 01 44 44 00 00 10 00 90 00"}}, 0x6281, {}},
        {"refused", {{enumerate(0), "67 01"}}, 0x6A82, {}},
        {"the same page again",
         {{enumerate(0), records({{1, 0x4444, 0, 1}, {2, 0x4444, 0, 1}})},
          {enumerate(3), records({{1, 0x4444, 0, 1}, {2, 0x4444, 0, 1}})}},
         NO_ERROR,
         {1, 2}},
        {"handle FFFF ends the listing",
         {{enumerate(0), records({{0xFFFE, 0x4444, 0, 1}})},
          {enumerate(0xFFFF), records({{0xFFFF, 0x4444, 0, 1}, {3, 0x4444, 0, 1}})}},
         NO_ERROR,
         {0xFFFE}},
        {"handles listed twice count once",
         {{enumerate(0), records({{5, 0x4444, 0, 1}, {3, 0x4444, 0, 1}})},
          {enumerate(4), records({{5, 0x4444, 0, 1}, {6, 0x4444, 0, 1}})},
          {enumerate(7), OK}},
         NO_ERROR,
         {5, 3, 6}},
    };
    for (const Case& c : cases) {
        Store s;
        for (const auto& step : c.steps) s.card.expect(step.first, step.second);
        std::vector<tagRecordInfo> got;
        // On a raise got stays empty, which is why the failing cases expect no handles.
        EXPECT_EQ(raised([&] { got = s.objects.enumerate(); }), c.code) << c.name;
        EXPECT_EQ(handlesOf(got), c.handles) << c.name;
    }
}

TEST(DataStoreObjects, ACommitAsNewMustNameTheHandle) {
    Store s;
    // The commit answers one byte where a two-byte handle is due, so storeNew raises 0x6281.
    s.card.expect(openBuffer(0), OK).expect(commitNew(0, 0x3F3F), "01 90 00");
    EXPECT_EQ(raised([&] { s.objects.storeNew(0, false, 0x3F3F); }), 0x6281);
}

TEST(DataStoreObjects, APrivateObjectThatTheCardHidesIsRefusedAccess) {
    for (bool isPrivate : {true, false}) {
        Store s;
        s.card.expect(readObject(7, 0, 4), "67 01").expect(writeBuffer(0, hex("01")), "67 01");
        // The same answer 67 01 is mapped by the caller's privacy flag: 0x6900 for a private
        // object, 0x6A82 otherwise.
        const int expected = isPrivate ? 0x6900 : 0x6A82;
        EXPECT_EQ(raised([&] { s.objects.read(7, 0, 4, isPrivate); }), expected);
        EXPECT_EQ(raised([&] { s.objects.writeBuffer(0, hex("01"), isPrivate); }), expected);
    }
    // Other failures pass unchanged.
    Store s;
    s.card.expect(readObject(7, 0, 4), "67 0A");
    // 67 0A becomes 0x6B00 even though the object is private.
    EXPECT_EQ(raised([&] { s.objects.read(7, 0, 4, true); }), 0x6B00);
}

namespace {

// Records what a rewrite did: each piece as an offset and size, whether onDeleted fired, and the
// handle returned.
struct Rewritten {
    std::vector<std::pair<u16, std::size_t>> pieces;
    bool deleted = false;
    u16 handle = 0;
};

Rewritten rewrite(Store& s, const CDataStoreObjects::Target& target, const bytes& image) {
    Rewritten out;
    CDataStoreObjects::Recreation recreation;
    recreation.onDeleted = [&] { out.deleted = true; };
    out.handle = s.objects.rewrite(
        target, image,
        [&](const bytes& piece, u16 at) {
            out.pieces.emplace_back(at, piece.size());
            // Pieces go through writeBuffer with the target's privacy, so each one reaches the
            // card as a WRITE BUFFER at its offset.
            s.objects.writeBuffer(at, piece, target.isPrivate);
        },
        recreation);
    return out;
}

}  // namespace

TEST(DataStoreRewrite, IntoTheExistingObjectInPiecesOf200) {
    Store s;
    const bytes image = repeat(0x5A, 450);
    // 450 bytes are written in pieces of 200, 200 and 50 at offsets 0, 200 and 400. Committing
    // into 7 keeps the handle.
    s.card.expect(openBuffer(450), OK)
        .expect(writeBuffer(0, repeat(0x5A, 200)), OK)
        .expect(writeBuffer(200, repeat(0x5A, 200)), OK)
        .expect(writeBuffer(400, repeat(0x5A, 50)), OK)
        .expect(commitInto(7), OK);
    // The target gives handle, label and privacy in that order.
    const Rewritten r = rewrite(s, {7, 0x05F2, false}, image);
    EXPECT_EQ(r.handle, 7);
    EXPECT_FALSE(r.deleted);
    EXPECT_EQ(r.pieces.size(), 3u);
}

TEST(DataStoreRewrite, NoRoomForTheBufferRecreatesTheObjectUnderItsLabel) {
    Store s;
    // 6F 00 to the buffer leads to removing 7, opening the buffer again and committing as new with
    // private flag 1 under the old label 05F2. The handle changes to 9 and onDeleted fires.
    s.card.expect(openBuffer(10), "6F 00")
        .expect(remove(7), OK)
        .expect(openBuffer(10), OK)
        .expect(writeBuffer(0, repeat(1, 10)), OK)
        .expect(commitNew(1, 0x05F2), handleAnswer(0x0009));
    const Rewritten r = rewrite(s, {7, 0x05F2, true}, repeat(1, 10));
    EXPECT_TRUE(r.deleted);
    EXPECT_EQ(r.handle, 9);
}

TEST(DataStoreRewrite, AnyOtherRefusalOfTheBufferEndsAtOnce) {
    Store s;
    // Any other refusal, here 67 02, raises 0x6400 before anything is removed.
    s.card.expect(openBuffer(10), "67 02");
    Rewritten r;
    EXPECT_EQ(raised([&] { r = rewrite(s, {7, 0x05F2, false}, repeat(1, 10)); }), 0x6400);
    EXPECT_FALSE(r.deleted);
}

TEST(DataStoreRewrite, AnEmptyObjectIsOpenedAndCommittedOnly) {
    Store s;
    // An empty image still opens a buffer of size 0 and commits, with no write in between.
    s.card.expect(openBuffer(0), OK).expect(commitInto(3), OK);
    EXPECT_TRUE(rewrite(s, {3, 0x3F3F, false}, bytes()).pieces.empty());
}
