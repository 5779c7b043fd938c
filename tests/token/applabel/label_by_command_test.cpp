// The labels that the DataStore, Gost and Gost2 applets keep themselves, each read and
// written with one command of its own.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "applet_datastore.h"
#include "applet_gost.h"
#include "applet_gost2.h"
#include "support/hex.h"
#include "support/raised.h"
#include "support/scripted_sender.h"

using namespace libapdu;
using namespace testing_support;

namespace {

// One applet family as the label tests see it: a factory that builds the applet over a given
// sender, and the exact command hex its label facet must send to read, to write a three-byte
// label, and to write an empty one.
struct Family {
    const char* name;
    // Returns an owning pointer, and each loop declares the sender before the applet, so the
    // applet is destroyed before the sender it was built over.
    std::function<std::unique_ptr<IApplet>(ISender*)> make;
    // The whole read command, which is compared as a string against what the facet sends.
    const char* read;
    // The write of 61 62 63, and of the empty label.
    const char* write;
    // The write of a zero-length label: the length byte is 00 and no data bytes follow.
    const char* writeEmpty;
};

const Family FAMILIES[] = {
    {"DataStore", [](ISender* s) { return std::make_unique<CAppletDataStore>(s); },
     "80 30 10 00 00", "80 30 20 00 03 61 62 63 02", "80 30 20 00 00 02"},
    {"Gost", [](ISender* s) { return std::make_unique<CAppletGost>(s); }, "80 17 10 00 01 01",
     "80 17 20 00 03 61 62 63 02", "80 17 20 00 00 02"},
    {"Gost2", [](ISender* s) { return std::make_unique<CAppletGost2>(s); }, "80 38 20 01 00",
     "80 38 30 01 03 61 62 63", "80 38 30 01 00"},
};

// A scripted card answer, status word included, paired with the bytes read() must return for it.
struct Read {
    const char* answer;
    const char* label;
};

// The Gost applet puts one byte of its own before the label; the others do not.
const Read PLAIN_READS[] = {
    {"41 42 43 20 20 20 90 00", "41 42 43"},
    {"20 20 20 90 00", ""},
    {"20 41 20 42 90 00", "20 41 20 42"},
    {"54 4F 00 00 90 00", "54 4F 00 00"},
    {"90 00", ""},
};
// The first byte is dropped and is not used as a count. 05 comes before only four bytes and 03
// before five, yet both labels run to the end of the data. A single-byte answer such as 41
// therefore leaves an empty label.
const Read GOST_READS[] = {
    {"05 41 42 43 20 90 00", "41 42 43"},
    {"41 90 00", ""},
    {"90 00", ""},
    {"03 20 41 20 42 00 90 00", "20 41 20 42 00"},
};

}  // namespace

// Only trailing 0x20 bytes go. Leading and inner spaces and trailing 00 bytes stay, so 54 4F 00 00
// is returned whole.
TEST(LabelByCommand, ReadTrimsTrailingSpacesOnly) {
    for (const Family& f : FAMILIES) {
        // The family is told apart by its name, because the table carries no flag for the Gost
        // prefix byte.
        const bool gost = std::string(f.name) == "Gost";
        const Read* begin = gost ? std::begin(GOST_READS) : std::begin(PLAIN_READS);
        const Read* end = gost ? std::end(GOST_READS) : std::end(PLAIN_READS);
        for (const Read* r = begin; r != end; ++r) {
            SCOPED_TRACE(std::string(f.name) + ": " + r->answer);
            ScriptedSender sender;
            sender.expect(f.read, r->answer);
            auto applet = f.make(&sender);
            // Both sides are byte vectors, so an empty label must compare equal to hex("").
            EXPECT_EQ(applet->label()->read(), hex(r->label));
        }
    }
}

// Five label bytes followed by 27 spaces make a 32-byte record, and trimming brings it back to the
// first five.
TEST(LabelByCommand, Gost2RecordPaddedWithSpaces) {
    ScriptedSender sender;
    sender.expect("80 38 20 01 00", "54 4F 4B 45 4E " + testing_support::toHex(bytes(27, 0x20)) + " 90 00");
    CAppletGost2 applet(&sender);
    EXPECT_EQ(applet.label()->read(), hex("54 4F 4B 45 4E"));
}

// The label goes out with no padding, and every family reports encoding 2.
TEST(LabelByCommand, WriteSendsTheLabelAsItIs) {
    for (const Family& f : FAMILIES) {
        SCOPED_TRACE(f.name);
        ScriptedSender sender;
        // The two answers are chained in the same order as the two writes below.
        sender.expect(f.write, "90 00").expect(f.writeEmpty, "90 00");
        auto applet = f.make(&sender);
        IAppLabel& label = *applet->label();
        EXPECT_EQ(label.encoding(), 2);
        label.write(hex("61 62 63"));
        label.write({});
    }
}

// One length byte can count up to 255 (FF). Only the 255-byte write is scripted, and a 256-byte
// label raises 0x6B00.
TEST(LabelByCommand, LengthsThatTheLengthByteCannotCountAreRefusedUnsent) {
    for (const Family& f : FAMILIES) {
        SCOPED_TRACE(f.name);
        ScriptedSender sender;
        const bytes longest(255, 0x41);
        std::string write = f.write;
        // The first 12 characters are the four header bytes with their separating spaces. The
        // length byte and data after them are replaced with FF and 255 bytes of 0x41.
        write = write.substr(0, 12) + "FF " + testing_support::toHex(longest);
        // Puts back the trailing 02 that the DataStore and Gost writes carry.
        if (std::string(f.name) != "Gost2") write += " 02";
        sender.expect(write, "90 00");
        auto applet = f.make(&sender);
        EXPECT_EQ(raised([&] { applet->label()->write(longest); }), NO_ERROR);
        EXPECT_EQ(raised([&] { applet->label()->write(bytes(256, 0x41)); }), 0x6B00);
    }
}

// Gost reports its 6D 12 as 0x6A82. Gost2 turns 61 10 into 0xFFFF, so for that family 61 xx counts
// as a failure.
TEST(LabelByCommand, CardRefusalsAreTheFamilysCodes) {
    struct Case {
        const Family* family;
        const char* answer;
        int expected;
    } cases[] = {
        {&FAMILIES[0], "6A 82", 0x6A82},
        {&FAMILIES[1], "6D 12", 0x6A82},
        {&FAMILIES[2], "6A 82", 0x6A82},
        {&FAMILIES[2], "61 10", 0xFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.family->name) + ": " + c.answer);
        ScriptedSender sender;
        sender.expect(c.family->read, c.answer);
        auto applet = c.family->make(&sender);
        EXPECT_EQ(raised([&] { applet->label()->read(); }), c.expected);
    }
}
