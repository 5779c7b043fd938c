// Session-key slots of the packing facets and their way to the card through the applet.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "apppack/pack_common.h"
#include "apppack/pack_blocks.h"
#include "apppack/pack_gost.h"
#include "support/hex.h"
#include "support/scripted_sender.h"

using namespace libapdu;
using namespace testing_support;

namespace {

// What a caught CSCardException carried: its status code and the source file name stored in
// m_file, which the tests match by suffix.
struct Raised {
    u16 code = 0;
    std::string file;
};

// Runs the call and returns the code and file of the CSCardException it throws. If nothing is
// thrown, it records a nonfatal failure and returns code 0 with an empty file, so the caller's own
// check fails as well. Exceptions of other types pass through.
template <typename F>
Raised raisedBy(F&& call) {
    try {
        call();
    } catch (const CSCardException& e) {
        return Raised{e.code(), e.m_file};
    }
    ADD_FAILURE() << "nothing was raised";
    return Raised{};
}

bool endsWith(const std::string& text, const std::string& tail) {
    // The size test comes first so that the start position given to compare cannot wrap below
    // zero.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// What each slot reads as: the key, or "-" for a slot that raises 0x6900 from pack_common.
std::vector<std::string> slots(IAppPack& pack, std::size_t count) {
    std::vector<std::string> out;
    // Slots at or past the end of the table are read just like empty ones, so count may go beyond
    // the last slot that was set.
    for (std::size_t slot = 0; slot < count; ++slot) {
        try {
            out.push_back(testing_support::toHex(pack.keyGet(slot)));
        } catch (const CSCardException& e) {
            EXPECT_EQ(e.code(), 0x6900) << "slot " << slot;
            EXPECT_TRUE(endsWith(e.m_file, "pack_common.cpp")) << e.m_file;
            out.push_back("-");
        }
    }
    return out;
}

typedef std::vector<std::string> Slots;

// The keys differ in length so that a key read from the wrong slot shows in the hex.
const bytes K0 = hex("00 01 02 03");
const bytes K1 = hex("11 11");
const bytes K2 = hex("22 22 22");
const bytes K4 = hex("44");

}  // namespace

TEST(PackKeySlots, ANewFacetHasNoSlots) {
    // No applet is given; the slot table works without one.
    CPackGost pack(nullptr);
    EXPECT_EQ(slots(pack, 2), (Slots{"-", "-"}));
}

TEST(PackKeySlots, SetGrowsTheTableToExactlyTheSlot) {
    CPackGost pack(nullptr);
    // Slot 3 still reads "-": setting slot 2 grows the table to three entries, not further.
    pack.keySet(2, K2);
    EXPECT_EQ(slots(pack, 4), (Slots{"-", "-", "22 22 22", "-"}));
}

TEST(PackKeySlots, SetBelowTheEndChangesOnlyThatSlot) {
    CPackGost pack(nullptr);
    pack.keySet(4, K4);
    pack.keySet(1, K1);
    EXPECT_EQ(slots(pack, 6), (Slots{"-", "11 11", "-", "-", "44", "-"}));
    pack.keySet(1, K2);
    EXPECT_EQ(slots(pack, 6), (Slots{"-", "22 22 22", "-", "-", "44", "-"}));
}

TEST(PackKeySlots, AnEmptyKeyReadsAsMissing) {
    CPackGost pack(nullptr);
    pack.keySet(0, K0);
    // Setting an empty key is the way to empty a slot.
    pack.keySet(0, bytes());
    EXPECT_EQ(slots(pack, 1), (Slots{"-"}));
}

TEST(PackKeySlots, GetGivesACopy) {
    CPackGost pack(nullptr);
    pack.keySet(0, K0);
    bytes got = pack.keyGet(0);
    // Only the returned copy changes, not the stored key.
    got[0] = 0xFF;
    EXPECT_EQ(pack.keyGet(0), K0);
}

TEST(PackKeySlots, ASlotThatCannotBeCountedIsRefusedAndChangesNothing) {
    CPackGost pack(nullptr);
    pack.keySet(0, K0);
    const Raised r =
        raisedBy([&] { pack.keySet(std::numeric_limits<std::size_t>::max(), K1); });
    EXPECT_EQ(r.code, 0x6B00);
    EXPECT_EQ(slots(pack, 2), (Slots{"00 01 02 03", "-"}));
}

TEST(PackKeySlots, ClearEmptiesTheTableButNotTheSavedOne) {
    CPackGost pack(nullptr);
    pack.keySet(1, K1);
    // The save moves {-, K1} aside and leaves the table empty, so the later clear only removes K0.
    pack.keySave();
    pack.keySet(0, K0);
    pack.keyClear();
    EXPECT_EQ(slots(pack, 2), (Slots{"-", "-"}));
    pack.keyRestore();
    EXPECT_EQ(slots(pack, 3), (Slots{"-", "11 11", "-"}));
}

TEST(PackKeySlots, SaveEmptiesAndRestoreBringsEverySlotBackTwice) {
    CPackGost pack(nullptr);
    pack.keySet(0, K0);
    pack.keySet(2, K2);
    pack.keySave();
    EXPECT_EQ(slots(pack, 3), (Slots{"-", "-", "-"}));
    // A restore copies the saved table rather than moving it, so the second restore below gives
    // the same slots after K4 was set.
    pack.keyRestore();
    EXPECT_EQ(slots(pack, 4), (Slots{"00 01 02 03", "-", "22 22 22", "-"}));
    pack.keySet(0, K4);
    pack.keyRestore();
    EXPECT_EQ(slots(pack, 4), (Slots{"00 01 02 03", "-", "22 22 22", "-"}));
}

TEST(PackKeySlots, RestoreReplacesKeysSetAfterTheSave) {
    CPackGost pack(nullptr);
    pack.keySet(0, K0);
    pack.keySave();
    pack.keySet(0, K1);
    pack.keySet(3, K4);
    pack.keyRestore();
    EXPECT_EQ(slots(pack, 4), (Slots{"00 01 02 03", "-", "-", "-"}));
}

TEST(PackKeySlots, TwoSavesInARowSaveTheEmptiedTable) {
    CPackGost pack(nullptr);
    pack.keySet(0, K0);
    pack.keySet(1, K1);
    pack.keySave();
    // The second save overwrites the saved copy with the table the first save had just emptied.
    pack.keySave();
    pack.keyRestore();
    EXPECT_EQ(slots(pack, 2), (Slots{"-", "-"}));
}

TEST(PackKeySlots, RestoreWithoutASaveEmptiesTheTable) {
    CPackGost pack(nullptr);
    pack.keySet(0, K0);
    // With nothing saved, a restore leaves an empty table.
    pack.keyRestore();
    EXPECT_EQ(slots(pack, 1), (Slots{"-"}));
}

TEST(PackKeySlots, ATableRestoredAndChangedLeavesTheSavedCopyAlone) {
    CPackGost pack(nullptr);
    pack.keySet(0, K0);
    pack.keySave();
    pack.keyRestore();
    // This change affects only the working table; the restore below gets K0 back from the saved
    // copy.
    pack.keySet(0, K1);
    pack.keyClear();
    pack.keyRestore();
    EXPECT_EQ(slots(pack, 1), (Slots{"00 01 02 03"}));
}

TEST(PackKeySlots, AFacetWithKeysInBothTablesIsDestroyedCleanly) {
    // The destructor wipes both tables; under the sanitizers this also shows that the
    // wipe touches only memory the tables own.
    std::unique_ptr<IAppPack> pack(new CPackGost(nullptr));
    pack->keySet(3, K2);
    pack->keySave();
    pack->keySet(1, K1);
    pack.reset();
}

// ---------------------------------------------------------------------------------------

namespace {

// Counts what reaches it, so a test can tell which status-word facet the packing used.
class CountingError : public IAppError {
public:
    // Counts every extractSW and raiseSW call into an int owned by the test, then does the base
    // class behaviour.
    explicit CountingError(int* uses) : m_uses(uses) {}
    u16 extractSW(const bytes& answer) override {
        ++*m_uses;
        return IAppError::extractSW(answer);
    }
    void raiseSW(u16 sw) override {
        ++*m_uses;
        IAppError::raiseSW(sw);
    }

private:
    int* m_uses;
};

// The way a family facet reaches the card, opened up for the tests.
class OpenPack : public CPackCommon {
public:
    // Makes the protected card path of CPackCommon public so the tests can call it directly.
    explicit OpenPack(IApplet* applet) : CPackCommon(applet) {}
    using CPackCommon::checkSW;
    using CPackCommon::extractSW;
    using CPackCommon::raiseSW;
    using CPackCommon::send;
};

class PackApplet : public IApplet {
public:
    // Installs a CPackGost as the applet's pack and keeps the given sender for the card path.
    explicit PackApplet(ISender* sender) {
        m_sender = sender;
        install<CPackGost>(m_pack);
    }
    OpenPack& open() { return m_open; }
    // reset gives the new error facet to m_error, which takes the place of the one installed
    // earlier.
    void replaceError(IAppError* error) { m_error.reset(error); }
    void dropSender() { m_sender = nullptr; }

private:
    OpenPack m_open{this};
};

}  // namespace

TEST(PackCardPath, SendGoesThroughTheAppletsSender) {
    ScriptedSender sender;
    sender.expect("00 84 00 00 08", "01 02 03 04 05 06 07 08 90 00");
    PackApplet applet(&sender);
    // The buffer starts filled with FF bytes, so the check below shows that send replaces its
    // contents instead of appending.
    bytes answer = hex("FF FF FF");
    applet.open().send(hex("00 84 00 00 08"), answer);
    EXPECT_EQ(answer, hex("01 02 03 04 05 06 07 08 90 00"));
}

TEST(PackCardPath, StatusWordsAreJudgedByTheStatusFacetInstalledAtTheTime) {
    ScriptedSender sender;
    PackApplet applet(&sender);
    int uses = 0;
    applet.replaceError(new CountingError(&uses));
    // The status word is taken from the last two bytes: "01 6A 82" gives 0x6A82.
    EXPECT_EQ(applet.open().extractSW(hex("01 6A 82")), 0x6A82);
    applet.open().raiseSW(0x9000);
    EXPECT_EQ(raisedBy([&] { applet.open().raiseSW(0x6A82); }).code, 0x6A82);
    // One extract plus two raises make 3. Each checkSW below adds one extract and one raise, so
    // two checks take the count to 7.
    EXPECT_EQ(uses, 3);
    applet.open().checkSW(hex("90 00"));
    EXPECT_EQ(raisedBy([&] { applet.open().checkSW(hex("6A 82")); }).code, 0x6A82);
    EXPECT_EQ(uses, 7);
}

TEST(PackCardPath, NoSenderOrNoAppletAnswersFace) {
    ScriptedSender sender;
    PackApplet applet(&sender);
    // Without a sender, send raises 0xFACE. An OpenPack with no applet raises the same code for
    // both send and checkSW.
    applet.dropSender();
    bytes answer;
    EXPECT_EQ(raisedBy([&] { applet.open().send(hex("00 84 00 00 08"), answer); }).code, 0xFACE);
    OpenPack orphan(nullptr);
    EXPECT_EQ(raisedBy([&] { orphan.send(hex("00 84 00 00 08"), answer); }).code, 0xFACE);
    EXPECT_EQ(raisedBy([&] { orphan.checkSW(hex("90 00")); }).code, 0xFACE);
}

TEST(PackGost, SecureMessagingAndChainingAreNotOfferedAndSendNothing) {
    // The scripted sender fails the test on any command.
    ScriptedSender sender;
    PackApplet applet(&sender);
    IAppPack* pack = applet.pack();
    const bytes command = hex("00 B0 00 00 10");
    bytes answer = hex("AB CD");
    // Both calls raise 0xFACE from pack_gost.cpp before anything is sent, and the answer buffer
    // keeps "AB CD".
    const Raised sm = raisedBy([&] { pack->sm(command, answer); });
    const Raised chain = raisedBy([&] { pack->chain(command, answer); });
    EXPECT_EQ(sm.code, 0xFACE);
    EXPECT_EQ(chain.code, 0xFACE);
    EXPECT_TRUE(endsWith(sm.file, "pack_gost.cpp")) << sm.file;
    EXPECT_TRUE(endsWith(chain.file, "pack_gost.cpp")) << chain.file;
    EXPECT_EQ(answer, hex("AB CD"));
    EXPECT_TRUE(sender.script()->sent.empty());
}

TEST(PackBlocks, MacInputsAreTakenToWholeBlocksWithZeroBytes) {
    const struct {
        const char* data;
        const char* padded;
    } cases[] = {
        {"", ""},
        {"0C", "0C 00 00 00 00 00 00 00"},
        {"0C 2A 80 86", "0C 2A 80 86 00 00 00 00"},
        {"01 02 03 04 05 06 07 08", "01 02 03 04 05 06 07 08"},
        {"01 02 03 04 05 06 07 08 09", "01 02 03 04 05 06 07 08 09 00 00 00 00 00 00 00"},
    };
    // Zero bytes are added up to the next multiple of 8. Empty input stays empty, and 8 bytes get
    // no extra block: 1 byte becomes 8 and 9 bytes become 16.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        bytes data = hex(c.data);
        padToBlock(data);
        EXPECT_EQ(toHex(data), toHex(hex(c.padded)));
    }
}
