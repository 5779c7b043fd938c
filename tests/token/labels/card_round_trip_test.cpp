// Labels on the families' simulated cards, written by one applet and read back by a new one
// over the same card: labels of 31, 32 and 33 bytes, text beyond ASCII, an empty label and
// a shorter label after a longer one, with the label file checked on the card itself;
// rewrites of a label file that fail at each of their commands; and rewrites over card answers
// that say wrongly that the label file is missing or already there, or leave out its size.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cards/applet_java_family.h"
#include "cards/applet_karo.h"
#include "cards/applet_velt.h"
#include "cards/applet_vuvizoduv.h"
#include "cards/card_factory.h"
#include "support/hex.h"
#include "support/raised.h"

using namespace libapdu;
using simcards::SimulatedCard;
using namespace testing_support;

namespace {

struct Family {
    const char* card;
    u16 appletId;
    // The user PIN that writing the label file needs.
    std::string userPin;
    // The label file's bytes as the card holds them.
    std::function<bytes(SimulatedCard&)> onCard;
    // What the file holds after a write of `label`, and what a read gives back.
    std::function<bytes(const bytes&)> stored;
    std::function<bytes(const bytes&)> readBack;
    // Text beyond ASCII in the family's encoding, and what its write raises (Velt's 8-bit
    // name file depends on the locale: tests/locale writes it under each).
    bytes wide;
    int wideCode;
};

void PrintTo(const Family& f, std::ostream* os) { *os << f.card; }

bytes same(const bytes& label) { return label; }

bytes javaFile(SimulatedCard& card) {
    const auto* file =
        card.applet<simcards::JavaFamilyApplet>()->files().find({0x6666, 0x5000, 0x0002});
    return file ? file->data : bytes();
}

bytes vuvField(SimulatedCard& card) {
    const auto* file =
        card.applet<simcards::VuvizoduvApplet>()->tree().find({0x3F00, 0x3000, 0xC000});
    return file ? bytes(file->content.begin(), file->content.begin() + 32) : bytes();
}

bytes karoFile(SimulatedCard& card) {
    const auto* file = card.applet<simcards::KaroApplet>()->files().find({0x8000, 0xAAAA});
    return file ? file->data : bytes();
}

Family javaFamily(const char* card, u16 id) {
    // UTF-8 for "Zoë ☃".
    return {card, id, "1234", javaFile, same, same, hex("5A 6F C3 AB 20 E2 98 83"), NO_ERROR};
}

const Family VUVIZODUV = {
    "Vuvizoduv",
    0x2101,
    "1234",
    vuvField,
    [](const bytes& label) {
        bytes field = label;
        field.resize(32, 0x20);
        return field;
    },
    [](const bytes& label) {
        bytes trimmed = label;
        while (!trimmed.empty() && trimmed.back() == 0x20) trimmed.pop_back();
        return trimmed;
    },
    hex("5A 6F C3 AB"),
    0x6B00,
};

// The UTF-8 name file of a Velt token, or its FIPS name file: the label zero-padded to 32.
Family veltFamily(const char* card, bool fips) {
    const path file = fips ? path{0x6666, 0x5000, 0x0002} : path{0x6666, 0x1000, 0x0005};
    auto padded = [](const bytes& label) {
        bytes block = label;
        block.resize(32, 0x00);
        return block;
    };
    return {card,
            0x1002,
            "1234",
            [file](SimulatedCard& c) {
                const auto* f = c.applet<simcards::VeltApplet>()->files().find(file);
                return f ? f->data : bytes();
            },
            padded,
            padded,
            {},
            NO_ERROR};
}

// The locale's 8-bit text: "été" in ISO-8859-1.
const Family KARO = {"Karo", 0x1001, "1234", karoFile, same, same, hex("E9 74 E9"), NO_ERROR};

std::string nameOf(const ::testing::TestParamInfo<Family>& i) { return i.param.card; }

class LabelOnCard : public ::testing::TestWithParam<Family> {
protected:
    void SetUp() override {
        std::unique_ptr<SimulatedCard> made = simcards::makeCard(f().card);
        card = made.get();
        std::unique_ptr<ISender> sender(std::move(made));
        token = IToken::create(sender);
        openApplet();
    }

    // A new applet over the card, logged in with the user PIN.
    void openApplet() {
        token->switchToApplet(f().appletId);
        token->pin()->select(token->pin()->pathUser());
        token->pin()->login(bytesOf(f().userPin));
    }

    const Family& f() const { return GetParam(); }

    // A new applet over the same card reads the label.
    bytes readAfterReopening() {
        token->switchToApplet(f().appletId);
        return token->label()->read();
    }

    // Writes, then checks the card's file and the read of a new applet.
    void roundTrip(const bytes& label) {
        token->label()->write(label);
        EXPECT_EQ(f().onCard(*card), f().stored(label)) << toHex(label);
        EXPECT_EQ(readAfterReopening(), f().readBack(label)) << toHex(label);
    }

    SimulatedCard* card = nullptr;
    std::unique_ptr<IToken> token;
};

TEST_P(LabelOnCard, LabelsOf31And32BytesAreKeptAnd33Refused) {
    roundTrip(bytesOf("Thirty-one bytes of plain label"));
    openApplet();
    roundTrip(repeat(0x4B, 32));
    const bytes before = f().onCard(*card);
    openApplet();
    const std::size_t sent = card->log().size();
    EXPECT_EQ(raised([&] { token->label()->write(repeat(0x4C, 33)); }), 0x6B00);
    EXPECT_EQ(card->log().size(), sent);
    EXPECT_EQ(f().onCard(*card), before);
}

// Text beyond ASCII, on the families whose label file does not depend on the locale.
using LabelTextOnCard = LabelOnCard;

TEST_P(LabelTextOnCard, TextBeyondAscii) {
    const bytes before = f().onCard(*card);
    const int code = raised([&] { token->label()->write(f().wide); });
    EXPECT_EQ(code, f().wideCode);
    if (code == NO_ERROR) {
        EXPECT_EQ(f().onCard(*card), f().stored(f().wide));
        EXPECT_EQ(readAfterReopening(), f().wide);
    } else {
        EXPECT_EQ(f().onCard(*card), before);
    }
}

TEST_P(LabelOnCard, AnEmptyLabelThenAShorterOneAfterALongerOne) {
    roundTrip(bytes());
    openApplet();
    roundTrip(bytesOf("A longer label"));
    openApplet();
    roundTrip(bytesOf("Short"));
}

INSTANTIATE_TEST_SUITE_P(Families, LabelOnCard,
                         ::testing::Values(javaFamily("Java", 0x2001),
                                           javaFamily("JavaFips", 0x2001),
                                           javaFamily("Minsa", 0x2204),
                                           javaFamily("MinsaFips", 0x2204), VUVIZODUV, KARO,
                                           veltFamily("Velt16", false), veltFamily("Velt42", false),
                                           veltFamily("Velt42Fips", true)),
                         nameOf);
INSTANTIATE_TEST_SUITE_P(Families, LabelTextOnCard,
                         ::testing::Values(javaFamily("Java", 0x2001),
                                           javaFamily("JavaFips", 0x2001),
                                           javaFamily("Minsa", 0x2204),
                                           javaFamily("MinsaFips", 0x2204), VUVIZODUV, KARO),
                         nameOf);

TEST(LabelOnJavaCard, EveryWriteLeavesOneMarker) {
    for (const char* name : {"Java", "Minsa"}) {
        std::unique_ptr<SimulatedCard> made = simcards::makeCard(name);
        auto* applet = made->applet<simcards::JavaFamilyApplet>();
        std::unique_ptr<ISender> sender(std::move(made));
        std::unique_ptr<IToken> token = IToken::create(sender);
        token->switchToApplet(std::string(name) == "Java" ? 0x2001 : 0x2204);
        token->pin()->select(token->pin()->pathUser());
        token->pin()->login(bytesOf("1234"));
        const std::size_t before = applet->markers();
        token->label()->write(bytesOf("one"));
        token->label()->write(bytesOf("two"));
        EXPECT_EQ(applet->markers(), before + 2) << name;
        EXPECT_EQ(applet->lastMarker()[0] & 1, 1) << name;
    }
}

}  // namespace

namespace {

TEST(LabelOnVuvizoduvCard, TheRestOfTheTokenInformationFileStays) {
    std::unique_ptr<SimulatedCard> made = simcards::makeCard("Vuvizoduv");
    auto* file = made->applet<simcards::VuvizoduvApplet>()->tree().find({0x3F00, 0x3000, 0xC000});
    ASSERT_NE(file, nullptr);
    const bytes rest(file->content.begin() + 32, file->content.end());
    std::unique_ptr<ISender> sender(std::move(made));
    std::unique_ptr<IToken> token = IToken::create(sender);
    token->switchToApplet(0x2101);
    token->pin()->select(token->pin()->pathUser());
    token->pin()->login(bytesOf("1234"));
    token->label()->write(bytesOf("New"));
    EXPECT_EQ(bytes(file->content.begin() + 32, file->content.end()), rest);
}

}  // namespace

namespace {

TEST(LabelOnVeltCard, NameFilesAndMarkerOfANormalAndAFipsToken) {
    for (const char* name : {"Velt16", "Velt42Fips"}) {
        std::unique_ptr<SimulatedCard> made = simcards::makeCard(name);
        auto* velt = made->applet<simcards::VeltApplet>();
        std::unique_ptr<ISender> sender(std::move(made));
        std::unique_ptr<IToken> token = IToken::create(sender);
        token->switchToApplet(0x1002);
        const bool fips = velt->fips();
        auto file = [&](const path& p) { return velt->files().find(p)->data; };
        const bytes eightBitBefore = file({0x6666, 0x1000, 0x0002});
        const std::size_t markers = velt->markers();

        token->label()->write(bytesOf("ABC"));
        const bytes block = [] {
            bytes b = {'A', 'B', 'C'};
            b.resize(32, 0x00);
            return b;
        }();
        EXPECT_EQ(velt->markers(), markers + 1) << name;
        if (fips) {
            EXPECT_EQ(file({0x6666, 0x5000, 0x0002}), block);
            EXPECT_EQ(file({0x6666, 0x1000, 0x0002}), eightBitBefore);
        } else {
            EXPECT_EQ(file({0x6666, 0x1000, 0x0005}), block);
            EXPECT_EQ(file({0x6666, 0x1000, 0x0002}), block);
        }
    }
}

}  // namespace

namespace {

// ---- A rewrite that fails at any of its commands -------------------------------------------

using simcards::startingWith;
using CommandTest = SimulatedCard::CommandTest;

u16 karoWire(u16 sw) { return simcards::KaroApplet::wire(sw); }

const CommandTest KARO_SELECT_OF_LABEL_FILE =
    startingWith(hex("00 A4 00 00 08 00 03 00 3F 00 80 AA AA 08"));
// The label rewrite creates one file (kind 01), the label file; the directory is kind 02.
const CommandTest KARO_CREATE_OF_FILE = startingWith(hex("00 E0 00 00 06 01"));
const CommandTest KARO_DELETE_OF_FILE = startingWith(hex("00 E2 00 00 01 01"));


struct Rewrite {
    const char* card;
    u16 appletId;
    // An error status word as the card puts it on the wire.
    u16 errorOnWire;
    // Java and Minsa cards always hold a label file and end a rewrite with the volatile
    // marker; Karo tokens may have no label file yet.
    bool javaFamily;
};

void PrintTo(const Rewrite& r, std::ostream* os) { *os << r.card; }

enum class Injected { NoEffect, AnswerLost, TransportBroken };

const char* nameOf(Injected how) {
    switch (how) {
        case Injected::NoEffect: return "no effect";
        case Injected::AnswerLost: return "answer lost";
        default: return "transport broken";
    }
}

// A token on a new card, logged in with the user PIN, its label file holding `old` (or, when
// there is none, without a label file).
struct LabelledToken {
    LabelledToken(const Rewrite& r, const std::optional<bytes>& old) : rewrite(r) {
        std::unique_ptr<SimulatedCard> made = simcards::makeCard(r.card);
        card = made.get();
        std::unique_ptr<ISender> sender(std::move(made));
        token = IToken::create(sender);
        token->switchToApplet(r.appletId);
        token->pin()->select(token->pin()->pathUser());
        token->pin()->login(bytesOf("1234"));
        if (old) token->label()->write(*old);
    }

    // Markers the card received so far (Java and Minsa).
    std::size_t markers() const {
        const auto* java = card->applet<simcards::JavaFamilyApplet>();
        return java ? java->markers() : 0;
    }

    // The label as a new applet over the card reads it; nothing when the file is missing.
    std::optional<bytes> labelAfterReopening() {
        token->switchToApplet(rewrite.appletId);
        try {
            return token->label()->read();
        } catch (const IException& e) {
            EXPECT_EQ(e.code(), 0x6A82);
            return std::nullopt;
        }
    }

    const Rewrite& rewrite;
    SimulatedCard* card = nullptr;
    std::unique_ptr<IToken> token;
};

class LabelRewriteFailure : public ::testing::TestWithParam<Rewrite> {};

TEST_P(LabelRewriteFailure, LeavesTheOldLabelOrTheNewOneNeverAMix) {
    const Rewrite& r = GetParam();
    const bytes oldLabel = bytesOf("The old label of the token");
    // Shorter and longer than the old one: a failure must neither cut nor pad.
    for (const bytes& label : {bytesOf("New"), bytesOf("A new label longer than the old")}) {
        for (bool hadLabel : {true, false}) {
            if (!hadLabel && r.javaFamily) continue;
            const std::optional<bytes> old =
                hadLabel ? std::optional<bytes>(oldLabel) : std::nullopt;
            // The rewrite's commands when nothing fails.
            const std::vector<simcards::Exchange> sent = [&] {
                LabelledToken t(r, old);
                t.card->clearLog();
                t.token->label()->write(label);
                return t.card->log();
            }();
            const std::size_t commands = sent.size();
            for (std::size_t failing = 1; failing <= commands; ++failing) {
                for (Injected how :
                     {Injected::NoEffect, Injected::AnswerLost, Injected::TransportBroken}) {
                    SCOPED_TRACE(toHex(label) + (hadLabel ? "" : ", no old label") +
                                 ", command " + std::to_string(failing) + " of " +
                                 std::to_string(commands) + ": " + nameOf(how));
                    LabelledToken t(r, old);
                    const std::size_t markers = t.markers();
                    const std::size_t at = t.card->commandCount() + failing;
                    if (how == Injected::NoEffect) t.card->failAt(at, r.errorOnWire);
                    if (how == Injected::AnswerLost) t.card->loseAnswerAt(at, r.errorOnWire);
                    if (how == Injected::TransportBroken) t.card->throwAt(at);
                    bool succeeded = false;
                    try {
                        t.token->label()->write(label);
                        succeeded = true;
                    } catch (const IException&) {
                    } catch (const simcards::TransportFailure&) {
                    }
                    // When the volatile marker fails, the label is written and the card has
                    // carried out everything else. No failure path sends a marker.
                    const bool markerFailed = r.javaFamily && failing == commands;
                    const bool markerArrived =
                        r.javaFamily && (succeeded || (markerFailed && how == Injected::AnswerLost));
                    EXPECT_EQ(t.markers(), markers + (markerArrived ? 1 : 0));
                    // Without an old label, the file that a CREATE with its answer lost made
                    // cannot be told from one that the card said wrongly was missing: the new
                    // label is finished in it.
                    const bool finished = !r.javaFamily && !hadLabel &&
                                          how == Injected::AnswerLost &&
                                          KARO_CREATE_OF_FILE(sent[failing - 1].command);
                    const std::optional<bytes> expected =
                        succeeded || markerFailed || finished ? std::optional<bytes>(label) : old;
                    EXPECT_EQ(t.labelAfterReopening(), expected);
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Families, LabelRewriteFailure,
                         ::testing::Values(Rewrite{"Java", 0x2001, 0x6F00, true},
                                           Rewrite{"Minsa", 0x2204, 0x6F00, true},
                                           Rewrite{"Karo", 0x1001,
                                                   simcards::KaroApplet::wire(0x6F00), false}),
                         [](const ::testing::TestParamInfo<Rewrite>& i) { return i.param.card; });

}  // namespace

namespace {

// ---- A card that answers wrongly that the label file is missing, or has no size -------------

// Picks the second command that `is` picks.
CommandTest second(CommandTest is) {
    auto seen = std::make_shared<int>(0);
    return [is = std::move(is), seen](const bytes& command) {
        return is(command) && ++*seen == 2;
    };
}

struct WrongAnswer {
    const char* what;
    std::function<void(SimulatedCard&)> inject;
    // The old label file itself must stand untouched: the rewrite never deleted it. Otherwise
    // the label may be the old one or the new one.
    bool oldFileStays;
};

TEST(KaroLabelRewrite, NeverDeletesAFileItDidNotMakeNorPutsBackALabelItDidNotRead) {
    const Rewrite karo{"Karo", 0x1001, karoWire(0x6F00), false};
    const std::vector<WrongAnswer> cases = {
        {"the first SELECT says the file is missing",
         [](SimulatedCard& c) { c.failFirst(KARO_SELECT_OF_LABEL_FILE, karoWire(0x6407)); }, true},
        {"the first SELECT selects the file and its answer says it is missing",
         [](SimulatedCard& c) { c.loseAnswerOfFirst(KARO_SELECT_OF_LABEL_FILE, karoWire(0x6407)); },
         true},
        {"the DELETE of the old file says it is missing",
         [](SimulatedCard& c) { c.failFirst(KARO_DELETE_OF_FILE, karoWire(0x6A82)); }, true},
        {"the first SELECT says the file is missing, then the CREATE fails",
         [](SimulatedCard& c) {
             c.failFirst(KARO_SELECT_OF_LABEL_FILE, karoWire(0x6407));
             c.failFirst(KARO_CREATE_OF_FILE, karoWire(0x6F00));
         },
         false},
        {"the DELETE says the file is missing, then the CREATE fails",
         [](SimulatedCard& c) {
             c.failFirst(KARO_DELETE_OF_FILE, karoWire(0x6A82));
             c.failFirst(KARO_CREATE_OF_FILE, karoWire(0x6F00));
         },
         false},
        {"the CREATE says the file exists after the old one went",
         [](SimulatedCard& c) { c.failFirst(KARO_CREATE_OF_FILE, karoWire(0x6408)); }, false},
        {"the CREATE is carried out and its answer says the file exists",
         [](SimulatedCard& c) { c.loseAnswerOfFirst(KARO_CREATE_OF_FILE, karoWire(0x6408)); },
         false},
        {"the DELETE is carried out and its answer says the file is missing, then the CREATE "
         "is carried out and its answer says the file exists",
         [](SimulatedCard& c) {
             c.loseAnswerOfFirst(KARO_DELETE_OF_FILE, karoWire(0x6A82));
             c.loseAnswerOfFirst(KARO_CREATE_OF_FILE, karoWire(0x6408));
         },
         false},
    };
    const bytes old = bytesOf("The old label of the token");
    // Shorter than the old label, as long, and longer.
    const std::vector<bytes> labels = {bytesOf("New"), bytesOf("A new label, as long as it"),
                                       bytesOf("A new label longer than the old")};
    for (const WrongAnswer& c : cases) {
        for (const bytes& label : labels) {
            SCOPED_TRACE(std::string(c.what) + ", new label " + toHex(label));
            LabelledToken t(karo, old);
            // Read-protected, as the library never makes it: a file made again would not be.
            simcards::JavaCardFile* file =
                t.card->applet<simcards::KaroApplet>()->files().find({0x8000, 0xAAAA});
            ASSERT_NE(file, nullptr);
            file->access[0] = simcards::KaroApplet::USER;
            c.inject(*t.card);
            EXPECT_NE(raised([&] { t.token->label()->write(label); }), NO_ERROR);
            if (c.oldFileStays) {
                file = t.card->applet<simcards::KaroApplet>()->files().find({0x8000, 0xAAAA});
                EXPECT_TRUE(file && file->readAccess() == simcards::KaroApplet::USER);
                EXPECT_EQ(t.labelAfterReopening(), std::optional<bytes>(old));
            } else {
                const std::optional<bytes> after = t.labelAfterReopening();
                EXPECT_TRUE(after == old || after == label) << (after ? toHex(*after) : "none");
            }
        }
    }
}

struct JavaCard {
    Rewrite rewrite;
    bytes selectOfLabelFile;
    bytes resize;
    bytes write;
};

void PrintTo(const JavaCard& j, std::ostream* os) { *os << j.rewrite.card; }

class JavaFamilyLabelRewrite : public ::testing::TestWithParam<JavaCard> {};

TEST_P(JavaFamilyLabelRewrite, AnOldLabelWhoseSizeTheCardDidNotGiveIsNeverTakenAsEmpty) {
    const JavaCard& j = GetParam();
    const CommandTest select = startingWith(j.selectOfLabelFile);
    const CommandTest resize = startingWith(j.resize);
    const CommandTest write = startingWith(j.write);
    struct Case {
        const char* what;
        bytes old;
        std::function<void(SimulatedCard&)> inject;
        // The rewrite stops before anything changes, with this code; NO_ERROR for a rewrite
        // that may go further, whose label must then be the old one or the new one.
        int stopsWith;
    };
    const std::vector<Case> cases = {
        {"the SELECT answers without its data, then the WRITE fails",
         bytesOf("The old label of the token"),
         [&](SimulatedCard& c) {
             c.loseAnswerOfFirst(select, 0x9000);
             c.failFirst(write, 0x6F00);
         },
         0x6281},
        {"the SELECT answers without its data", bytesOf("The old label of the token"),
         [&](SimulatedCard& c) { c.loseAnswerOfFirst(select, 0x9000); }, 0x6281},
        {"an empty old label: the resize is carried out with its answer lost, and the SELECT "
         "that checks the length answers without its data",
         bytes(),
         [&](SimulatedCard& c) {
             c.loseAnswerOfFirst(resize, 0x6F00);
             c.loseAnswerOfFirst(second(select), 0x9000);
         },
         NO_ERROR},
    };
    const bytes label = bytesOf("New");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LabelledToken t(j.rewrite, c.old);
        const std::size_t markers = t.markers();
        c.inject(*t.card);
        const int code = raised([&] { t.token->label()->write(label); });
        const std::optional<bytes> after = t.labelAfterReopening();
        if (c.stopsWith != NO_ERROR) {
            EXPECT_EQ(code, c.stopsWith);
            EXPECT_EQ(t.markers(), markers);
            EXPECT_EQ(after, std::optional<bytes>(c.old));
        } else {
            EXPECT_TRUE(after == c.old || after == label) << (after ? toHex(*after) : "none");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Families, JavaFamilyLabelRewrite,
    ::testing::Values(JavaCard{Rewrite{"Java", 0x2001, 0x6F00, true},
                               hex("00 A4 08 04 06 66 66 50 00 00 02 00"), hex("80 1A 00 00"),
                               hex("80 15 00 00")},
                      JavaCard{Rewrite{"Minsa", 0x2204, 0x6F00, true},
                               hex("80 03 08 04 06 66 66 50 00 00 02 00"), hex("80 17 00 00"),
                               hex("80 1B 00 00")}),
    [](const ::testing::TestParamInfo<JavaCard>& i) { return i.param.rewrite.card; });

}  // namespace
