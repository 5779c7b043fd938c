// Which facet objects each applet holds, and how they are replaced.
#include <gtest/gtest.h>

#include "appcry/cry_gost2.h"
#include "appcry/cry_java.h"
#include "appcry/cry_velt.h"
#include "appcry/cry_vuvizoduv.h"
#include "appfs/fs_datastore.h"
#include "appfs/fs_datastore_v2.h"
#include "appfs/fs_gost.h"
#include "appfs/fs_velt.h"
#include "appfs/fs_velt4.h"
#include "appfs/fs_vuvizoduv.h"
#include "appinfo/info_javamanager.h"
#include "applabel/label_datastore.h"
#include "applabel/label_vuvizoduv.h"
#include "applet_datastore.h"
#include "applet_gost.h"
#include "applet_gost2.h"
#include "applet_java.h"
#include "applet_javamanager.h"
#include "applet_karo.h"
#include "applet_morvane.h"
#include "applet_velt.h"
#include "applet_vuvizoduv.h"
#include "apperror/error_gost.h"
#include "apperror/error_velt.h"
#include "apppack/pack_gost.h"
#include "apppack/pack_velt.h"
#include "apppin/pin_velt.h"
#include "apppin/pin_velt4.h"
#include "support/hex.h"
#include "support/raised.h"
#include "support/scripted_sender.h"

using namespace libapdu;
using namespace testing_support;

// An applet with no sender: every facet except the status-word one raises 0xFACE, while raiseSW
// passes 0x9000 and raises any other word as its own value.
TEST(PlainApplet, AnswersFaceButJudgesStatusWords) {
    IApplet plain;
    EXPECT_EQ(plain.sender(), nullptr);
    // Even an empty path reaches the placeholder file system and raises 0xFACE.
    EXPECT_EQ(raised([&] { plain.fs()->select(path{}); }), 0xFACE);
    EXPECT_EQ(raised([&] { plain.error()->raiseSW(0x9000); }), NO_ERROR);
    EXPECT_EQ(raised([&] { plain.error()->raiseSW(0x6A82); }), 0x6A82);
    EXPECT_EQ(raised([&] { plain.pack()->keyGet(0); }), 0xFACE);
    // The three lifecycle calls share one lambda, so a raise from any of them would fail the
    // check.
    EXPECT_EQ(raised([&] {
                  plain.selectTokenApp();
                  plain.init();
                  plain.switchToFileSystem(7);
              }),
              NO_ERROR);
    // Each instance builds its own facet objects, so two plain applets never share one.
    IApplet other;
    EXPECT_NE(plain.fs(), other.fs());
    EXPECT_NE(plain.error(), other.error());
}

// Layouts 1 and 2 install a fresh file-system facet; 0 and 3 keep the current object.
TEST(DataStoreApplet, SwitchToFileSystemReplacesTheFacetForLayoutsOneAndTwo) {
    ScriptedSender sender;
    CAppletDataStore applet(&sender);
    IAppFS* first = applet.fs();
    EXPECT_NE(dynamic_cast<CFSDataStore*>(first), nullptr);
    applet.switchToFileSystem(0);
    // After the ignored layouts, the facet still has the same address as the one the constructor
    // made.
    applet.switchToFileSystem(3);
    EXPECT_EQ(applet.fs(), first);
    applet.switchToFileSystem(1);
    // Layout 1 builds a new object of the same type, so the address changes even though the class
    // does not.
    EXPECT_NE(applet.fs(), first);
    EXPECT_NE(dynamic_cast<CFSDataStore*>(applet.fs()), nullptr);
    applet.switchToFileSystem(2);
    EXPECT_NE(dynamic_cast<CFSDataStore_v2*>(applet.fs()), nullptr);
    // Changing the file-system facet sends no command to the card.
    EXPECT_TRUE(sender.script()->sent.empty());
}

TEST(FacetAdapters, SiblingsAreLookedUpAfterAFileSystemSwitch) {
    // Label and key-object facets reach their siblings through the applet at the moment of
    // use; after a switch the adapter of the applet names the new file system and using the
    // facets touches no freed object (AddressSanitizer watches this).
    ScriptedSender sender;
    CAppletDataStore store(&sender);
    // Switching to 2 and then to 1 frees the v2 facet. Anything that cached it would now point at
    // a freed object.
    store.switchToFileSystem(2);
    store.switchToFileSystem(1);
    // The adapter built from the applet after the switches names the current file system.
    EXPECT_EQ(AppletToAdapter(&store).fs, store.fs());
    sender.expect("80 30 10 00 00", "41 90 00");
    // The label still reads with the DataStore command, and the one-byte answer 41 comes back
    // untrimmed.
    EXPECT_EQ(store.label()->read(), hex("41"));

    CAppletVuvizoduv vuvizoduv(&sender);
    // The switch happens before the facets are used, so the commands below must go through the
    // replaced file system.
    vuvizoduv.switchToFileSystem(2);
    // The label reaches the card through the applet's file system.
    sender.expect("80 A4 08 0C 06 3F 00 30 00 C0 00 00", "6A 82");
    EXPECT_EQ(raised([&] { vuvizoduv.label()->read(); }), 0x6A82);
    // So does the key objects' directory.
    sender.expect("80 A4 08 0C 06 3F 00 30 00 30 02 00", "6A 82");
    EXPECT_EQ(raised([&] { vuvizoduv.crypto()->list(0); }), 0x6A82);
    // The label, key-object and file-system facets keep their Vuvizoduv classes after the switch.
    EXPECT_NE(dynamic_cast<CLabelVuvizoduv*>(vuvizoduv.label()), nullptr);
    EXPECT_NE(dynamic_cast<CCryVuvizoduv*>(vuvizoduv.crypto()), nullptr);
    EXPECT_NE(dynamic_cast<CFSVuvizoduv*>(vuvizoduv.fs()), nullptr);
}

// Each family installs its own status-word, file-system and pack classes. Facets a family lacks
// stay placeholders that raise 0xFACE, and no constructor sends anything over the shared sender.
TEST(FamilyFacets, EachAppletInstallsItsFamilysClasses) {
    ScriptedSender sender;
    CAppletGost gost(&sender);
    EXPECT_NE(dynamic_cast<CErrorGost*>(gost.error()), nullptr);
    EXPECT_NE(dynamic_cast<CFSGost*>(gost.fs()), nullptr);
    EXPECT_NE(dynamic_cast<CPackGost*>(gost.pack()), nullptr);
    // Gost has no key-object or session facet of its own.
    EXPECT_EQ(raised([&] { gost.crypto()->remove(); }), 0xFACE);
    EXPECT_EQ(raised([&] { gost.session()->endSession(); }), 0xFACE);

    CAppletGost2 gost2(&sender);
    EXPECT_NE(dynamic_cast<CCryGost2*>(gost2.crypto()), nullptr);
    // Gost2 has its own key-object class but no pack or biometric facet.
    EXPECT_EQ(raised([&] { gost2.pack()->keyClear(); }), 0xFACE);
    EXPECT_EQ(raised([&] { gost2.bio()->loginType(); }), 0xFACE);

    CAppletJava java(&sender);
    EXPECT_NE(dynamic_cast<CCryJava*>(java.crypto()), nullptr);
    // Java has no session facet.
    EXPECT_EQ(raised([&] { java.session()->endSession(); }), 0xFACE);
    EXPECT_TRUE(sender.script()->sent.empty());
}

// Start-up sends nothing, and every facet but the status-word one is a placeholder.
TEST(MorvaneApplet, OffersOnlyStatusWords) {
    ScriptedSender sender;
    CAppletMorvane morvane(&sender);
    morvane.init();
    EXPECT_TRUE(sender.script()->sent.empty());
    EXPECT_EQ(raised([&] { morvane.fs()->remove(); }), 0xFACE);
    EXPECT_EQ(raised([&] { morvane.pin()->logout(); }), 0xFACE);
    EXPECT_EQ(raised([&] { morvane.info()->color(); }), 0xFACE);
    EXPECT_EQ(raised([&] { morvane.label()->read(); }), 0xFACE);
    EXPECT_EQ(raised([&] { morvane.crypto()->remove(); }), 0xFACE);
    EXPECT_EQ(raised([&] { morvane.pack()->keyClear(); }), 0xFACE);
    // Morvane takes 61 10 as success and raises nothing.
    EXPECT_EQ(raised([&] { morvane.error()->raiseSW(0x6110); }), NO_ERROR);
}

// The manager's only real facet is its info class, and even its color() raises 0xFACE.
TEST(JavaManagerApplet, OffersOnlyTheVersionRecord) {
    ScriptedSender sender;
    CAppletJavaManager manager(&sender);
    EXPECT_NE(dynamic_cast<CInfoJavaManager*>(manager.info()), nullptr);
    EXPECT_EQ(raised([&] { manager.fs()->remove(); }), 0xFACE);
    EXPECT_EQ(raised([&] { manager.pin()->logout(); }), 0xFACE);
    EXPECT_EQ(raised([&] { manager.label()->read(); }), 0xFACE);
    EXPECT_EQ(raised([&] { manager.crypto()->remove(); }), 0xFACE);
    EXPECT_EQ(raised([&] { manager.pack()->keyClear(); }), 0xFACE);
    EXPECT_EQ(raised([&] { manager.info()->color(); }), 0xFACE);
}

// Counting the first answer from zero, index 11 is 07 and index 12 is 09, and the version is
// returned as 09 07. Byte 12 comes first.
TEST(JavaManagerInfo, VersionIsAnswerBytesTwelveAndEleven) {
    const char* getData = "80 CA 9F 7F 00";
    {
        ScriptedSender sender;
        sender.expect(getData, "9F 7F 2A 40 90 71 21 82 91 00 00 07 09 90 00");
        CAppletJavaManager manager(&sender);
        // In the cases shown, the argument 1 or 0 does not change which bytes are taken.
        EXPECT_EQ(manager.info()->version(1), hex("09 07"));
    }
    {
        // 13 data bytes before the status word are just enough.
        ScriptedSender sender;
        // Here index 11 is 12 and index 12 is 34, giving 34 12.
        sender.expect(getData, "9F 7F 2A 40 90 71 21 82 91 00 08 12 34 90 00");
        CAppletJavaManager manager(&sender);
        EXPECT_EQ(manager.info()->version(0), hex("34 12"));
    }
    // With fewer, bytes 11 and 12 would be the status word: never taken for the version.
    for (const char* shortAnswer : {"9F 7F 2A 40 90 71 21 82 91 00 08 12 90 00",
                                    "9F 7F 2A 40 90 71 21 82 91 00 08 90 00",
                                    "9F 7F 2A 40 90 71 21 82 91 00 90 00"}) {
        ScriptedSender sender;
        sender.expect(getData, shortAnswer);
        CAppletJavaManager manager(&sender);
        // Answers with 12, 11 or 10 data bytes raise 0x6281 instead of returning a version.
        EXPECT_EQ(raised([&] { manager.info()->version(1); }), 0x6281) << shortAnswer;
    }
    {
        ScriptedSender sender;
        // The manager's status-word facet reports 6A 88 as 0x6A82.
        sender.expect(getData, "6A 88");
        CAppletJavaManager manager(&sender);
        EXPECT_EQ(raised([&] { manager.info()->version(1); }), 0x6A82);
    }
}

// The answer-to-reset alone picks the facet set, since no command is scripted. Each block checks
// that the other model's class is absent as well as that its own is present.
TEST(VeltApplet, ModelChoosesTheFacetSet) {
    {
        ScriptedSender sender;
        sender.withAtr("3B E2 00 FF C1 10 31 FE 55 C8 02 9C");
        CAppletVelt velt(&sender);
        EXPECT_NE(dynamic_cast<CErrorVelt*>(velt.error()), nullptr);
        EXPECT_EQ(dynamic_cast<CFSVelt4*>(velt.fs()), nullptr);
        EXPECT_NE(dynamic_cast<CFSVelt*>(velt.fs()), nullptr);
        EXPECT_EQ(dynamic_cast<CPinVelt4*>(velt.pin()), nullptr);
        EXPECT_NE(dynamic_cast<CCryVelt*>(velt.crypto()), nullptr);
        // The first model gets every facet at construction, the key-object one included.
        EXPECT_NE(dynamic_cast<CPackVelt*>(velt.pack()), nullptr);
    }
    {
        ScriptedSender sender;
        sender.withAtr("3B F2 18 00 02 C1 0A 31 FE 58 C8 09 75");
        CAppletVelt velt(&sender);
        EXPECT_NE(dynamic_cast<CFSVelt4*>(velt.fs()), nullptr);
        EXPECT_NE(dynamic_cast<CPinVelt4*>(velt.pin()), nullptr);
        // No key-object facet until start-up has learnt the FIPS mode.
        EXPECT_EQ(raised([&] { velt.crypto()->remove(); }), 0xFACE);
        // The second model's key-object facet is not a CCryVelt either; it is only a placeholder.
        EXPECT_EQ(dynamic_cast<CCryVelt*>(velt.crypto()), nullptr);
    }
}

// Whether a token offers applet 0x1002 is decided from the answer-to-reset, with nothing sent.
// With another model's answer, switching raises 0xFACE and the probe is false.
TEST(VeltApplet, TokenRefusesOtherModelsWithoutSending) {
    // The script is held through its own shared pointer, so the sent log stays reachable while the
    // token owns the sender.
    auto script = std::make_shared<ScriptedSender::Script>();
    std::unique_ptr<ISender> sender(
        &(new ScriptedSender(script))->withAtr("3B D5 18 00 81 31 FE 7D 80 73 C8 21 10 F4"));
    std::unique_ptr<IToken> token = IToken::create(sender);
    EXPECT_EQ(raised([&] { token->switchToApplet(0x1002); }), 0xFACE);
    EXPECT_FALSE(token->checkIfExist(0x1002));
    EXPECT_TRUE(script->sent.empty());

    auto veltScript = std::make_shared<ScriptedSender::Script>();
    std::unique_ptr<ISender> veltSender(
        &(new ScriptedSender(veltScript))->withAtr("3B E2 00 FF C1 10 31 FE 55 C8 02 9C"));
    std::unique_ptr<IToken> veltToken = IToken::create(veltSender);
    // With the Velt answer-to-reset, the probe is true and switching succeeds, still without
    // sending a command.
    EXPECT_TRUE(veltToken->checkIfExist(0x1002));
    EXPECT_EQ(raised([&] { veltToken->switchToApplet(0x1002); }), NO_ERROR);
    EXPECT_TRUE(veltScript->sent.empty());
}

// The Karo probe follows the answer-to-reset. switchToApplet(0x1001) never raises, but
// selectApplet raises 0xFACE when the answer-to-reset is not Karo's. No command is sent in either
// case.
TEST(KaroApplet, RecognisedByItsAnswerToResetOnly) {
    for (const char* atr : {"3B 81 1F 00 CC 52", "3B E2 00 FF C1 10 31 FE 55 C8 02 9C"}) {
        const bool karo = std::string(atr) == "3B 81 1F 00 CC 52";
        auto script = std::make_shared<ScriptedSender::Script>();
        std::unique_ptr<ISender> sender(&(new ScriptedSender(script))->withAtr(atr));
        std::unique_ptr<IToken> token = IToken::create(sender);
        EXPECT_EQ(token->checkIfExist(0x1001), karo);
        EXPECT_EQ(raised([&] { token->switchToApplet(0x1001); }), NO_ERROR);
        EXPECT_EQ(raised([&] { token->selectApplet(0x1001); }), karo ? NO_ERROR : 0xFACE);
        EXPECT_TRUE(script->sent.empty());
    }
}

TEST(KaroApplet, ReadsItsStatusWordLowByteFirst) {
    ScriptedSender sender;
    CAppletKaro karo(&sender);
    // The two bytes are read low byte first, so 00 90 gives 0x9000.
    EXPECT_EQ(karo.error()->extractSW(hex("00 90")), 0x9000);
}
