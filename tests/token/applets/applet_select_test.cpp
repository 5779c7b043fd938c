// SELECT and the presence probe of the applets selected by application identifier.
#include <gtest/gtest.h>

#include "applet_datastore.h"
#include "applet_gost.h"
#include "applet_gost2.h"
#include "applet_java.h"
#include "applet_javamanager.h"
#include "applet_minsa.h"
#include "applet_morvane.h"
#include "applet_vuvizoduv.h"
#include "support/hex.h"
#include "support/raised.h"
#include "support/scripted_sender.h"

using namespace libapdu;
using namespace testing_support;

namespace {

// A family's exact SELECT command, its static probe, and a factory whose raw pointer the caller
// wraps in a unique_ptr.
struct Family {
    const char* name;
    const char* select;
    bool (*probe)(ISender*);
    IApplet* (*make)(ISender*);
};

// Lets one plain function pointer type build any applet class.
template <typename A>
IApplet* make(ISender* s) {
    return new A(s);
}

// In each SELECT, byte 4 is the length of the identifier that follows. Morvane's is 0A, so ten
// bytes follow.
const Family FAMILIES[] = {
    {"Morvane", "00 A4 04 00 0A A0 00 00 04 48 01 02 01 02 02", &CAppletMorvane::checkIfExist,
     &make<CAppletMorvane>},
    {"DataStore", "00 A4 04 00 08 A0 00 00 04 48 00 03 01", &CAppletDataStore::checkIfExist,
     &make<CAppletDataStore>},
    {"Gost", "00 A4 04 00 0A A0 00 00 04 48 01 01 01 06 02", &CAppletGost::checkIfExist,
     &make<CAppletGost>},
    {"Gost2", "00 A4 04 00 08 A0 00 00 04 48 00 01 01", &CAppletGost2::checkIfExist,
     &make<CAppletGost2>},
    {"Vuvizoduv", "00 A4 04 00 0C A0 00 00 01 64 4C 41 53 45 52 00 01",
     &CAppletVuvizoduv::checkIfExist, &make<CAppletVuvizoduv>},
    {"Java", "00 A4 04 00 07 A0 00 00 03 12 02 02", &CAppletJava::checkIfExist,
     &make<CAppletJava>},
    {"JavaManager", "00 A4 04 00 07 A0 00 00 01 51 00 00", &CAppletJavaManager::checkIfExist,
     &make<CAppletJavaManager>},
    {"Minsa", "00 A4 04 00 08 A0 00 00 04 48 00 04 01", &CAppletMinsa::checkIfExist,
     &make<CAppletMinsa>},
};

// A sender that answers nothing: the caller's zero-filled buffer stays as it was.
class SilentSender : public ISender {
public:
    // Writes nothing into the answer.
    void send(const bytes&, bytes&) override {}
    bytes atr() override { return {}; }
};

}  // namespace

TEST(AppletSelect, EachFamilySelectsItsOwnAidWithoutLe) {
    for (const Family& f : FAMILIES) {
        ScriptedSender sender;
        sender.expect(f.select, "90 00");
        std::unique_ptr<IApplet> applet(f.make(&sender));
        applet->selectTokenApp();
        const bytes command = hex(f.select);
        // The length byte plus the five header bytes covers the whole command, so no trailing Le
        // is sent. For Morvane that is 10 + 5 = 15 bytes.
        EXPECT_EQ(command[4] + 5u, command.size()) << f.name;
    }
}

// Data before 90 00 still counts as present. 61 10, 90 01, a lone 90 and an empty answer all count
// as absent.
TEST(AppletSelect, ProbeIsTrueOnlyForExactly9000) {
    struct Answer {
        const char* answer;
        bool present;
    } answers[] = {
        {"90 00", true}, {"01 02 03 90 00", true}, {"61 10", false}, {"62 83", false},
        {"6A 82", false}, {"90 01", false}, {"90", false}, {"", false},
    };
    for (const Family& f : FAMILIES) {
        for (const Answer& a : answers) {
            ScriptedSender sender;
            sender.expect(f.select, a.answer);
            EXPECT_EQ(f.probe(&sender), a.present) << f.name << " answered " << a.answer;
        }
        SilentSender silent;
        EXPECT_FALSE(f.probe(&silent)) << f.name;
    }
}

// Every family reports a refused SELECT as 0x6A82.
TEST(AppletSelect, RefusedSelectRaisesTheFamilysCode) {
    for (const Family& f : FAMILIES) {
        ScriptedSender sender;
        sender.expect(f.select, "6A 82");
        std::unique_ptr<IApplet> applet(f.make(&sender));
        EXPECT_EQ(raised([&] { applet->selectTokenApp(); }), 0x6A82) << f.name;
    }
}

// The same 61 10 fails Gost2 with 0xFFFF but passes Morvane.
TEST(AppletSelect, Gost2AcceptsOnly9000WhereMorvaneAccepts61xx) {
    ScriptedSender gost2Sender;
    gost2Sender.expect("00 A4 04 00 08 A0 00 00 04 48 00 01 01", "61 10");
    CAppletGost2 gost2(&gost2Sender);
    EXPECT_EQ(raised([&] { gost2.selectTokenApp(); }), 0xFFFF);

    ScriptedSender morvaneSender;
    morvaneSender.expect("00 A4 04 00 0A A0 00 00 04 48 01 02 01 02 02", "61 10");
    CAppletMorvane morvane(&morvaneSender);
    EXPECT_EQ(raised([&] { morvane.selectTokenApp(); }), NO_ERROR);
}

// 6C xx brings one resend with xx appended as Le, and 6A 86 brings one with Le 00. Whatever the
// second answer is, it is judged as final: a second 6C 10 or a 6A 86 raises 0x6B00.
TEST(AppletSelect, JavaRetriesOnceWithTheLengthTheCardAsksFor) {
    const std::string select = "00 A4 04 00 07 A0 00 00 03 12 02 02";
    {
        ScriptedSender sender;
        sender.expect(select, "6C 10").expect(select + " 10", "90 00");
        CAppletJava java(&sender);
        EXPECT_EQ(raised([&] { java.selectTokenApp(); }), NO_ERROR);
    }
    {
        // The answer to the retry is judged whatever it says: no third command.
        ScriptedSender sender;
        sender.expect(select, "6C 10").expect(select + " 10", "6C 10");
        CAppletJava java(&sender);
        EXPECT_EQ(raised([&] { java.selectTokenApp(); }), 0x6B00);
    }
    {
        ScriptedSender sender;
        sender.expect(select, "6A 86").expect(select + " 00", "90 00");
        CAppletJava java(&sender);
        EXPECT_EQ(raised([&] { java.selectTokenApp(); }), NO_ERROR);
    }
    {
        ScriptedSender sender;
        sender.expect(select, "6C 08").expect(select + " 08", "6A 86");
        CAppletJava java(&sender);
        EXPECT_EQ(raised([&] { java.selectTokenApp(); }), 0x6B00);
    }
}

// The probe follows the same retry rule. 61 05 and 90 01 are not retried and count as absent, and
// a retried 61 05 is absent too.
TEST(AppletSelect, JavaProbeRetriesToo) {
    const std::string select = "00 A4 04 00 07 A0 00 00 03 12 02 02";
    struct Case {
        const char* first;
        const char* retry;
        const char* second;
        bool present;
    } cases[] = {
        {"90 00", nullptr, nullptr, true},
        {"61 05", nullptr, nullptr, false},
        {"90 01", nullptr, nullptr, false},
        {"6C 20", " 20", "90 00", true},
        {"6A 86", " 00", "90 00", true},
        {"6A 86", " 00", "61 05", false},
    };
    for (const Case& c : cases) {
        ScriptedSender sender;
        sender.expect(select, c.first);
        // Cases without a retry script only the first command.
        if (c.retry) sender.expect(select + c.retry, c.second);
        EXPECT_EQ(CAppletJava::checkIfExist(&sender), c.present) << c.first;
    }
}

// 6C 08 raises 0x6B00 with no resend, and the unknown 69 99 comes back as 0x6900.
TEST(AppletSelect, ManagerAndMinsaDoNotRetry) {
    {
        ScriptedSender sender;
        sender.expect("00 A4 04 00 07 A0 00 00 01 51 00 00", "6C 08");
        CAppletJavaManager manager(&sender);
        EXPECT_EQ(raised([&] { manager.selectTokenApp(); }), 0x6B00);
    }
    {
        ScriptedSender sender;
        sender.expect("00 A4 04 00 08 A0 00 00 04 48 00 04 01", "6C 08");
        CAppletMinsa minsa(&sender);
        EXPECT_EQ(raised([&] { minsa.selectTokenApp(); }), 0x6B00);
    }
    {
        ScriptedSender sender;
        sender.expect("00 A4 04 00 07 A0 00 00 01 51 00 00", "69 99");
        CAppletJavaManager manager(&sender);
        EXPECT_EQ(raised([&] { manager.selectTokenApp(); }), 0x6900);
    }
}
