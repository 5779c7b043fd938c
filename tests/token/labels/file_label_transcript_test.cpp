// Labels kept in card files, against transcripts: the Vuvizoduv space padding of the 32-byte
// field, the Java and Minsa resize and volatile marker around the label file, the Karo label
// file deleted and made again at the label's length, the old label read first and put back
// when a rewrite fails (never a file the rewrite did not make, never a label it did not
// read), and the refusals that come before anything is sent.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "applabel/label_java.h"
#include "applabel/label_minsa.h"
#include "applet_java.h"
#include "applet_karo.h"
#include "applet_minsa.h"
#include "applet_vuvizoduv.h"
#include "support/replaced_random.h"
#include "support/hex.h"
#include "support/raised.h"
#include "support/scripted_sender.h"

using namespace libapdu;
using testing_support::ReplacedRandomSource;
using namespace testing_support;

namespace {

// Commands and their answers, as hexadecimal text.
using Steps = std::vector<std::pair<std::string, std::string>>;

// Joins two transcripts in order. `a` is taken by value, so both operands stay as they were. The
// Karo tests build whole rewrites this way, such as takeOld + makeNew.
Steps operator+(Steps a, const Steps& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The steps up to `failing`, which the card answers with `answer`.
Steps failingAt(Steps steps, std::size_t failing, const std::string& answer) {
    // `failing` is zero-based. Resizing to failing + 1 keeps the steps before it and drops
    // everything after, so the card is scripted to stop there. Example:
    // failingAt(karoMakeFile(...), 2, "84 6A") keeps the two directory selects and answers the
    // CREATE with "84 6A". A `failing` at or past the end would append empty steps.
    steps.resize(failing + 1);
    steps[failing].second = answer;
    return steps;
}

// ---- Vuvizoduv --------------------------------------------------------------------------

const char* const VUV_SELECT_TOKENINFO = "80 A4 08 0C 06 3F 00 30 00 C0 00 00";
// The token-information file, 128 bytes.
const char* const VUV_TOKENINFO =
    "62 15 83 02 C0 00 87 01 01 80 02 00 80 86 08 00 00 00 20 00 20 00 20 90 00";

// The card is declared before the applet, so it is constructed first and &card points to a live
// sender when the applet takes it.
struct Vuvizoduv {
    ScriptedSender card;
    CAppletVuvizoduv applet{&card};
};

// The UPDATE header ends in 20, that is 32 bytes, so every write sends the whole field: 3 label
// bytes plus 29 spaces make 32. The leading and inner spaces in the last case show that only the
// tail is padded.
TEST(VuvizoduvLabel, WriteFillsTheFieldWithSpaces) {
    struct Case {
        bytes label;
        bytes field;
    };
    const std::vector<Case> cases = {
        {hex("41 42 43"), join({hex("41 42 43"), repeat(0x20, 29)})},
        {bytes(), repeat(0x20, 32)},
        // A full field goes as it is.
        {repeat(0x7E, 32), repeat(0x7E, 32)},
        {hex("20 41 20"), join({hex("20 41 20"), repeat(0x20, 29)})},
    };
    for (const Case& c : cases) {
        Vuvizoduv v;
        // Each write first selects the token-information file and then updates the field. Success
        // is "90 00" in the usual byte order, not Karo's.
        v.card.expect(VUV_SELECT_TOKENINFO, VUV_TOKENINFO)
            .expect(join({hex("00 D6 00 00 20"), c.field}), hex("90 00"));
        v.applet.label()->write(c.label);
    }
    Vuvizoduv v;
    // A fresh applet with nothing scripted: encoding() needs no command.
    EXPECT_EQ(v.applet.label()->encoding(), 3);
}

// Over 32 bytes, a zero byte, and bytes with the high bit set are all refused with 0x6B00. No step
// is scripted for them.
TEST(VuvizoduvLabel, RefusedBeforeAnythingIsSent) {
    const std::vector<bytes> refused = {
        repeat(0x41, 33),
        hex("41 00 42"),
        hex("43 C3 A9"),  // UTF-8 text beyond 7 bits
        hex("80"),
        hex("FF"),
    };
    for (const bytes& label : refused) {
        Vuvizoduv v;
        EXPECT_EQ(raised([&] { v.applet.label()->write(label); }), 0x6B00) << toHex(label);
    }
}

// The READ BINARY asks for 20, that is 32 bytes, and trailing 0x20 and 0x00 bytes are stripped in
// any mix. In the second case "41 42 00 00 20" plus 27 spaces gives "41 42". In the third case
// only the zeros after the last 42 go, and the inner 00 and the leading space stay.
TEST(VuvizoduvLabel, ReadTrimsTrailingSpacesAndZerosTogether) {
    struct Case {
        bytes field;
        bytes label;
    };
    const std::vector<Case> cases = {
        {join({hex("41 42 43"), repeat(0x20, 29)}), hex("41 42 43")},
        {join({hex("41 42 00 00 20"), repeat(0x20, 27)}), hex("41 42")},
        {join({hex("20 41 00 42"), repeat(0x00, 28)}), hex("20 41 00 42")},
        {repeat(0x20, 32), bytes()},
        {repeat(0x5A, 32), repeat(0x5A, 32)},
    };
    for (const Case& c : cases) {
        Vuvizoduv v;
        v.card.expect(VUV_SELECT_TOKENINFO, VUV_TOKENINFO)
            .expect(hex("00 B0 00 00 20"), join({c.field, hex("90 00")}));
        EXPECT_EQ(v.applet.label()->read(), c.label) << toHex(c.field);
    }
}

// Read and write each begin with their own select, so two answers are scripted. Each raises the
// card's 0x6A82 unchanged, and nothing follows it.
TEST(VuvizoduvLabel, AMissingFileIsWhatTheFileSystemSays) {
    Vuvizoduv v;
    v.card.expect(VUV_SELECT_TOKENINFO, "6A 82").expect(VUV_SELECT_TOKENINFO, "6A 82");
    EXPECT_EQ(raised([&] { v.applet.label()->read(); }), 0x6A82);
    EXPECT_EQ(raised([&] { v.applet.label()->write(hex("41")); }), 0x6A82);
}

// ---- Java and Minsa -----------------------------------------------------------------------

struct JavaFamily {
    // A test name and a family's applet maker.
    const char* name;
    std::function<std::unique_ptr<IApplet>(ISender*)> make;
    // A whole command, sent as it stands.
    const char* select;  // SELECT of 6666 5000 0002
    // The remaining members are four-byte headers that at() completes with Lc and data.
    const char* resize;  // CLA INS P1 P2
    const char* write;
    const char* read;
    const char* marker;
};

// Test names show the family, the same in every build.
void PrintTo(const JavaFamily& family, std::ostream* out) { *out << family.name; }

// Both families select the same file data but with different class and instruction bytes.
const JavaFamily JAVA = {
    "Java",
    [](ISender* s) { return std::unique_ptr<IApplet>(new CAppletJava(s)); },
    "00 A4 08 04 06 66 66 50 00 00 02 00",
    "80 1A 00 00",
    "80 15 00 00",
    "80 18 00 00",
    "80 1B 00 00",
};
const JavaFamily MINSA = {
    "Minsa",
    [](ISender* s) { return std::unique_ptr<IApplet>(new CAppletMinsa(s)); },
    "80 03 08 04 06 66 66 50 00 00 02 00",
    "80 17 00 00",
    "80 1B 00 00",
    "80 1C 00 00",
    "80 1D 00 00",
};

// The SELECT answer with the file's two size bytes spliced in, high byte first here: "00 05" is 5
// bytes.
std::string fileAnswer(const std::string& size) {
    return "01 01 02 03 02 " + size + " 04 05 00 11 11 11 11 90 00";
}

// The label file holds the old label "Token" (5 bytes); a write reads it first.
const char* const OLD_LABEL = "54 6F 6B 65 6E";

// 16 random bytes of 42, the first made odd.
const std::string MARKER = " 12 10 10 43" + toHex(repeat(0x42, 15)).insert(0, " ");

class JavaFamilyLabel : public ::testing::TestWithParam<JavaFamily> {
protected:
    const JavaFamily& f() const { return GetParam(); }
    // Joins a header and the rest of its command with a space.
    std::string at(const char* header, const std::string& rest) const {
        return std::string(header) + " " + rest;
    }
    // The select and the read of the old label with which every write begins.
    ScriptedSender& readsOldLabel(ScriptedSender& card) const {
        // Returns the card so that tests can chain their own steps after it. The size "00 05" here
        // makes the read ask for exactly the 5 bytes of OLD_LABEL.
        return card.expect(f().select, fileAnswer("00 05"))
            .expect(at(f().read, "04 0E 02 00 00 05"), std::string(OLD_LABEL) + " 90 00");
    }
};

// Order of a write: read the old label, resize to 3, select again to learn the length the card now
// reports, write, then send the marker. The fixed random source makes the marker's bytes known. It
// is held in a local for the whole test.
TEST_P(JavaFamilyLabel, WriteResizesWritesAndMarks) {
    auto random = ReplacedRandomSource::fixed(0x42);
    ScriptedSender card;
    auto applet = f().make(&card);
    readsOldLabel(card)
        .expect(at(f().resize, "04 03 02 00 03 00"), "90 00")
        .expect(f().select, fileAnswer("00 03"))
        .expect(at(f().write, "09 0E 02 00 00 10 03 41 42 43"), "90 00")
        .expect(std::string(f().marker) + MARKER, "90 00");
    applet->label()->write(hex("41 42 43"));
    EXPECT_EQ(applet->label()->encoding(), 3);
}

// With no bytes to write, no write command goes between the select and the marker.
TEST_P(JavaFamilyLabel, AnEmptyLabelResizesToNothingAndStillMarks) {
    auto random = ReplacedRandomSource::fixed(0x42);
    ScriptedSender card;
    auto applet = f().make(&card);
    readsOldLabel(card)
        .expect(at(f().resize, "04 03 02 00 00 00"), "90 00")
        .expect(f().select, fileAnswer("00 00"))
        .expect(std::string(f().marker) + MARKER, "90 00");
    applet->label()->write(bytes());
}

// Unlike Vuvizoduv, the trailing space and zero come back as they are.
TEST_P(JavaFamilyLabel, ReadGivesTheWholeFileUntrimmed) {
    ScriptedSender card;
    auto applet = f().make(&card);
    card.expect(f().select, fileAnswer("00 04"))
        .expect(at(f().read, "04 0E 02 00 00 04"), "41 20 00 20 90 00");
    EXPECT_EQ(applet->label()->read(), hex("41 20 00 20"));
}

TEST_P(JavaFamilyLabel, FailuresAndWhatTheyLeaveBehind) {
    auto random = ReplacedRandomSource::fixed(0x42);
    {
        ScriptedSender card;
        auto applet = f().make(&card);
        // An over-long label is refused with 0x6B00 before any step.
        EXPECT_EQ(raised([&] { applet->label()->write(repeat(0x41, 33)); }), 0x6B00);
    }
    {
        // A missing label file: nothing is made.
        ScriptedSender card;
        auto applet = f().make(&card);
        // Only the select is scripted: a missing file raises 0x6A82 and no file is created.
        card.expect(f().select, "6A 82");
        EXPECT_EQ(raised([&] { applet->label()->write(hex("41")); }), 0x6A82);
    }
    // A bare success, and a record without the two size bytes that fileAnswer carries: both raise
    // 0x6281 after the select alone.
    for (const char* answer : {"90 00", "01 01 02 04 05 00 11 11 11 11 90 00"}) {
        // A SELECT answer without the file's size: the old label cannot be read whole, so the
        // rewrite stops before anything changes.
        SCOPED_TRACE(answer);
        ScriptedSender card;
        auto applet = f().make(&card);
        card.expect(f().select, answer);
        EXPECT_EQ(raised([&] { applet->label()->write(hex("41")); }), 0x6281);
    }
    {
        // A refused resize: the card still reports the old length, so nothing is written.
        ScriptedSender card;
        auto applet = f().make(&card);
        // After the refused resize, the select still reports 5 bytes, so neither a write nor a
        // restore follows. The raised code is 0x6900.
        readsOldLabel(card)
            .expect(at(f().resize, "04 03 02 00 01 00"), "69 82")
            .expect(f().select, fileAnswer("00 05"));
        EXPECT_EQ(raised([&] { applet->label()->write(hex("41")); }), 0x6900);
    }
    {
        // A refused marker: the label is written, the refusal is raised.
        ScriptedSender card;
        auto applet = f().make(&card);
        // The write has gone through, so the marker's 6A80 is raised with no restore after it.
        readsOldLabel(card)
            .expect(at(f().resize, "04 03 02 00 01 00"), "90 00")
            .expect(f().select, fileAnswer("00 01"))
            .expect(at(f().write, "07 0E 02 00 00 10 01 41"), "90 00")
            .expect(std::string(f().marker) + MARKER, "6A 80");
        EXPECT_EQ(raised([&] { applet->label()->write(hex("41")); }), 0x6A80);
    }
}

TEST_P(JavaFamilyLabel, AFailureAfterTheResizePutsTheOldLabelBackWithoutAMarker) {
    const std::string resize = at(f().resize, "04 03 02 00 02 00");
    // Lc is 6 plus the data length: 08 for "41 42", 0B for the five old bytes, and the same rule
    // gives 09 for "41 42 43" and 07 for "41".
    const std::string write = at(f().write, "08 0E 02 00 00 10 02 41 42");
    const std::string resizeBack = at(f().resize, "04 03 02 00 05 00");
    const std::string writeOld = at(f().write, std::string("0B 0E 02 00 00 10 05 ") + OLD_LABEL);
    struct Case {
        const char* name;
        // What follows the read of the old label.
        Steps steps;
        int code;
    };
    const std::vector<Case> cases = {
        {"a refused write: back to the old length, the old label written again",
         {{resize, "90 00"},
          {f().select, fileAnswer("00 02")},
          {write, "6A 80"},
          {resizeBack, "90 00"},
          {f().select, fileAnswer("00 05")},
          {writeOld, "90 00"}},
         0x6A80},
        {"a resize answered with an error that the card carried out",
         {{resize, "6F 00"},
          {f().select, fileAnswer("00 02")},
          {resizeBack, "90 00"},
          {f().select, fileAnswer("00 05")},
          {writeOld, "90 00"}},
         0x6F00},
        {"a failed resize back: no old label is written cut or padded",
         {{resize, "90 00"},
          {f().select, fileAnswer("00 02")},
          {write, "6A 80"},
          {resizeBack, "6A 84"},
          {f().select, fileAnswer("00 02")}},
         0x6A80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedSender card;
        auto applet = f().make(&card);
        readsOldLabel(card);
        for (const auto& step : c.steps) card.expect(step.first, step.second);
        EXPECT_EQ(raised([&] { applet->label()->write(hex("41 42")); }), c.code);
    }
}

TEST_P(JavaFamilyLabel, AFailingRandomSourceSendsNoMarker) {
    ScriptedSender card;
    auto applet = f().make(&card);
    readsOldLabel(card)
        .expect(at(f().resize, "04 03 02 00 01 00"), "90 00")
        .expect(f().select, fileAnswer("00 01"))
        .expect(at(f().write, "07 0E 02 00 00 10 01 41"), "90 00");
    // The failing source is installed after the steps are scripted and before the write. The label
    // is written, no marker is sent, and 0x6F00 is raised.
    auto random = ReplacedRandomSource::failing();
    EXPECT_EQ(raised([&] { applet->label()->write(hex("41")); }), 0x6F00);
}

TEST_P(JavaFamilyLabel, VolatileUpdateAlone) {
    auto random = ReplacedRandomSource::fixed(0x42);
    ScriptedSender card;
    auto applet = f().make(&card);
    card.expect(std::string(f().marker) + MARKER, "90 00");
    // Whichever cast matches calls volatile_update, which sends only the marker, with the fixed
    // bytes.
    if (auto* java = dynamic_cast<CLabelJava*>(applet->label())) java->volatile_update();
    if (auto* minsa = dynamic_cast<CLabelMinsa*>(applet->label())) minsa->volatile_update();
}

INSTANTIATE_TEST_SUITE_P(Families, JavaFamilyLabel, ::testing::Values(JAVA, MINSA),
                         [](const ::testing::TestParamInfo<JavaFamily>& i) {
                             return i.param.name;
                         });

// ---- Karo -----------------------------------------------------------------------------------

const char* const KARO_SELECT_LABEL = "00 A4 00 00 08 00 03 00 3F 00 80 AA AA 08";
const char* const KARO_SELECT_DIR = "00 A4 00 00 06 00 02 00 3F 00 80 08";
const char* const KARO_SELECT_MF = "00 A4 00 00 04 00 01 00 3F 08";
// The directory record that makes the code treat the directory as present.
const char* const KARO_DIR = "00 80 02 00 00 00 00 00 00 90";

// The size is low byte first, as Karo sends it: "05 00" is 5 bytes.
std::string karoFile(const std::string& sizeLowFirst) {
    return "AA AA 01 00 " + sizeLowFirst + " 00 00 00 90";
}

// The old label "Token", read before its file is deleted.
const char* const KARO_OLD_LABEL = "54 6F 6B 65 6E";
const char* const KARO_READ_OLD_LABEL = "00 B0 00 00 04 00 00 05 00 00";

// Same member order as Vuvizoduv: the card is constructed before the applet that takes its
// address.
struct Karo {
    ScriptedSender card;
    CAppletKaro applet{&card};
};

// Sequence: select and read the old file, delete it, select the directory twice, create a 3-byte
// file (size "03 00"), select to confirm the size, then update. The update's Lc is 4 plus the
// data, so 07 for 3 bytes. E9 passes here, unlike on Vuvizoduv.
TEST(KaroLabel, WriteReplacesTheFileAtTheLabelsLength) {
    Karo k;
    k.card.expect(KARO_SELECT_LABEL, karoFile("05 00"))
        .expect(KARO_READ_OLD_LABEL, std::string(KARO_OLD_LABEL) + " 00 90")
        .expect("00 E2 00 00 01 01", "00 90")
        // The directory is there.
        .expect(KARO_SELECT_DIR, KARO_DIR)
        .expect(KARO_SELECT_DIR, KARO_DIR)
        .expect("00 E0 00 00 06 01 00 03 00 AA AA 00", "00 90")
        .expect(KARO_SELECT_LABEL, karoFile("03 00"))
        .expect("00 D0 00 00 07 00 00 03 00 41 42 E9", "00 90");
    k.applet.label()->write(hex("41 42 E9"));
    EXPECT_EQ(k.applet.label()->encoding(), 2);
}

// "07 64" is Karo's not-found. Both the file and the directory are missing, so the directory is
// created under the MF first, then the file. The update's Lc 05 is 4 plus 1.
TEST(KaroLabel, OnATokenWithoutLabelOrDirectoryBothAreMade) {
    Karo k;
    k.card.expect(KARO_SELECT_LABEL, "07 64")
        .expect(KARO_SELECT_DIR, "07 64")
        .expect(KARO_SELECT_MF, "00 3F 02 00 00 00 00 00 00 90")
        .expect(KARO_SELECT_MF, "00 3F 02 00 00 00 00 00 00 90")
        .expect("00 E0 00 00 06 02 00 00 00 00 80 00", "00 90")
        .expect(KARO_SELECT_DIR, KARO_DIR)
        .expect("00 E0 00 00 06 01 00 01 00 AA AA 00", "00 90")
        .expect(KARO_SELECT_LABEL, karoFile("01 00"))
        .expect("00 D0 00 00 05 00 00 01 00 4B", "00 90");
    k.applet.label()->write(hex("4B"));
}

TEST(KaroLabel, FailuresAroundTheOldFileAndTheDirectory) {
    {
        Karo k;
        // Length and zero bytes are checked before sending, as on Vuvizoduv.
        EXPECT_EQ(raised([&] { k.applet.label()->write(repeat(0x41, 33)); }), 0x6B00);
        EXPECT_EQ(raised([&] { k.applet.label()->write(hex("41 00")); }), 0x6B00);
    }
    {
        // A delete the card refuses: the file is still there, so nothing changed.
        Karo k;
        // The delete is refused with "06 64", raised as 0x6900. The reselect still finds the
        // 5-byte file, so nothing is put back.
        k.card.expect(KARO_SELECT_LABEL, karoFile("05 00"))
            .expect(KARO_READ_OLD_LABEL, std::string(KARO_OLD_LABEL) + " 00 90")
            .expect("00 E2 00 00 01 01", "06 64")
            .expect(KARO_SELECT_LABEL, karoFile("05 00"));
        EXPECT_EQ(raised([&] { k.applet.label()->write(hex("41")); }), 0x6900);
    }
    {
        // A select that fails otherwise than "not found".
        Karo k;
        // A select error other than not-found ("50 98" on the wire) raises 0x6F00 and nothing
        // further is sent.
        k.card.expect(KARO_SELECT_LABEL, "50 98");
        EXPECT_EQ(raised([&] { k.applet.label()->write(hex("41")); }), 0x6F00);
    }
    {
        // The directory cannot be made: the file's creation reports it.
        Karo k;
        // The directory create is refused ("01 64"). A select of the directory confirms it is
        // still missing, and 0x6A82 is raised.
        k.card.expect(KARO_SELECT_LABEL, "07 64")
            .expect(KARO_SELECT_DIR, "07 64")
            .expect(KARO_SELECT_MF, "00 3F 02 00 00 00 00 00 00 90")
            .expect(KARO_SELECT_MF, "00 3F 02 00 00 00 00 00 00 90")
            .expect("00 E0 00 00 06 02 00 00 00 00 80 00", "01 64")
            // Nothing was made and no old label was read: nothing more goes to the card.
            .expect(KARO_SELECT_DIR, "07 64");
        EXPECT_EQ(raised([&] { k.applet.label()->write(hex("41")); }), 0x6A82);
    }
}

// In the existing directory 8000: the file of `size` bytes made and `data` written into it.
Steps karoMakeFile(const std::string& sizeLowFirst, u8 size, const std::string& data) {
    // The steps, counted from 0: two directory selects, the CREATE at 2, the confirming select at
    // 3, and the UPDATE at 4. The UPDATE's Lc is size plus 4 (06 for 2 bytes, 09 for 5), so `size`
    // above 251 would wrap the u8.
    return {{KARO_SELECT_DIR, KARO_DIR},
            {KARO_SELECT_DIR, KARO_DIR},
            {"00 E0 00 00 06 01 00 " + sizeLowFirst + " AA AA 00", "00 90"},
            {KARO_SELECT_LABEL, karoFile(sizeLowFirst)},
            {"00 D0 00 00 " + toHex(bytes{static_cast<u8>(size + 4)}) + " 00 00 " + sizeLowFirst +
                 " " + data,
             "00 90"}};
}

// A rewrite to "41 42" over a transcript, and the code it raises.
struct KaroRewrite {
    const char* name;
    Steps steps;
    int code;
};

// Each rewrite runs on a fresh card and applet and writes "41 42".
void expectEach(const std::vector<KaroRewrite>& rewrites) {
    for (const KaroRewrite& r : rewrites) {
        SCOPED_TRACE(r.name);
        Karo k;
        for (const auto& step : r.steps) k.card.expect(step.first, step.second);
        EXPECT_EQ(raised([&] { k.applet.label()->write(hex("41 42")); }), r.code);
    }
}

TEST(KaroLabel, AFailureAfterTheReadPutsTheOldFileBack) {
    const std::string deleteFile = "00 E2 00 00 01 01";
    const Steps takeOld = {{KARO_SELECT_LABEL, karoFile("05 00")},
                           {KARO_READ_OLD_LABEL, std::string(KARO_OLD_LABEL) + " 00 90"},
                           {deleteFile, "00 90"}};
    const Steps makeNew = karoMakeFile("02 00", 2, "41 42");
    const Steps makeOld = karoMakeFile("05 00", 5, KARO_OLD_LABEL);
    // First case: the update is refused with "80 6A", raised as 0x6A80. The select shows the
    // 2-byte file the rewrite made, so it is deleted and the 5-byte old file is made again. Second
    // case: the CREATE is refused with "84 6A", raised as 0x6400. The file is missing, so the old
    // file is remade with no delete. Third case: the delete answers 6F00, but the select finds no
    // file, so the delete took effect and the old file is remade.
    expectEach({
        {"a refused write: the new file goes, the old one is made again",
         takeOld + failingAt(makeNew, 4, "80 6A") +
             Steps{{KARO_SELECT_LABEL, karoFile("02 00")}, {deleteFile, "00 90"}} + makeOld,
         0x6A80},
        {"a create refused for want of room: the old file is made again",
         takeOld + failingAt(makeNew, 2, "84 6A") + Steps{{KARO_SELECT_LABEL, "07 64"}} + makeOld,
         0x6400},
        {"a delete answered with an error that the card carried out",
         failingAt(takeOld, 2, "00 6F") + Steps{{KARO_SELECT_LABEL, "07 64"}} + makeOld, 0x6F00},
    });
}

TEST(KaroLabel, AFileTheRewriteDidNotMakeIsNeverDeleted) {
    const Steps makeNew = karoMakeFile("02 00", 2, "41 42");
    const Steps missing = {{KARO_SELECT_LABEL, "07 64"}};
    const Steps readOld = {{KARO_SELECT_LABEL, karoFile("05 00")},
                           {KARO_READ_OLD_LABEL, std::string(KARO_OLD_LABEL) + " 00 90"}};
    // First case: the file was never read, so after the CREATE's "already exists" (raised as
    // 0x6A89) nothing more is sent. Second case: a reread finds the old label and the file is
    // left. Third case: the reread finds two zero bytes, not the old label, so the file is taken
    // as this rewrite's own, deleted and replaced by the old one. Last two cases: after a CREATE
    // 6F00, a 2-byte file gets the new label through makeNew[4], and a 5-byte file is left.
    expectEach({
        {"the card says the file is missing, then that it exists: it is left, unread",
         missing + failingAt(makeNew, 2, "08 64"), 0x6A89},
        {"the delete says the file is missing, then the create that it exists: the file that "
         "still holds the old label is left",
         readOld + Steps{{"00 E2 00 00 01 01", "82 6A"}} + failingAt(makeNew, 2, "08 64") +
             readOld,
         0x6A89},
        {"the same, and the file does not hold the old label: it can only be the new one, so "
         "it goes and the old file is made again",
         readOld + Steps{{"00 E2 00 00 01 01", "82 6A"}} + failingAt(makeNew, 2, "08 64") +
             Steps{{KARO_SELECT_LABEL, karoFile("02 00")},
                   {"00 B0 00 00 04 00 00 02 00 00", "00 00 00 90"},
                   {"00 E2 00 00 01 01", "00 90"}} +
             karoMakeFile("05 00", 5, KARO_OLD_LABEL),
         0x6A89},
        {"a create that fails otherwise: a file of the new label's length gets the new label",
         missing + failingAt(makeNew, 2, "00 6F") +
             Steps{{KARO_SELECT_LABEL, karoFile("02 00")}, makeNew[4]},
         0x6F00},
        {"a create that fails otherwise: a file of another length is left",
         missing + failingAt(makeNew, 2, "00 6F") + Steps{{KARO_SELECT_LABEL, karoFile("05 00")}},
         0x6F00},
    });
}

// The read keeps trailing spaces. The second read's select gets "07 64", Karo's not-found, and
// raises 0x6A82.
TEST(KaroLabel, ReadGivesTheWholeFile) {
    Karo k;
    k.card.expect(KARO_SELECT_LABEL, karoFile("04 00"))
        .expect("00 B0 00 00 04 00 00 04 00 00", "41 20 42 20 00 90")
        .expect(KARO_SELECT_LABEL, "07 64");
    EXPECT_EQ(k.applet.label()->read(), hex("41 20 42 20"));
    EXPECT_EQ(raised([&] { k.applet.label()->read(); }), 0x6A82);
}

}  // namespace
