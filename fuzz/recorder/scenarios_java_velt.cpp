// Scenarios on the simulated Java, Minsa and Velt cards: the Java FIPS login and key change,
// the card manager's information, containers and key objects of Java and Minsa tokens, the
// Velt file system, information, PIN keys, FIPS PIN and the wrong PIN the card answers 6300,
// and the listings of long folders in pages, on honest cards and on cards that go round.
#include "cards/applet_java_family.h"
#include "cards/applet_velt.h"
#include "cards/card_factory.h"
#include "scenario_steps.h"
#include "support/container_files.h"
#include "support/hex.h"
#include "support/rsa_test_keys.h"
#include "token/appcry/velt_key_files.h"

namespace recorder {

namespace {

using testing_support::bytesOf;
using testing_support::pattern;
using testing_support::rsaTestKey;

const char* const USER_PIN = "1234";
// The longest key the FIPS key changes draw.
const std::size_t LONGEST_KEY = 40;
// The common listing's choice of the files of a folder.
const u8 LIST_FILES = 1;
// Folders of many empty files in the application directory, by their FIDs.
const u16 LONG_FOLDER = 0xC000;
const u16 SHORT_FOLDER = 0xC001;

// The login on a FIPS token, which opens the session that protects what follows: the PIN
// state, a key set under it, the label, the logout that ends it.
Script javaFips() {
    Script s;
    s.library(JAVA, M_JAVA);
    s.op("java_minsa_info_fips");
    bridgeLogin(s, "java_minsa_pin_bridge_login", USER_PIN);
    s.op("java_minsa_pin_info");
    s.op("java_minsa_key_set").byte(0x12).chunk(pattern(24, 13), LONGEST_KEY);
    s.op("java_minsa_label_read");
    s.op("java_minsa_pin_logout");
    return s;
}

Script javaManager() {
    Script s;
    s.library(JAVA_MANAGER, M_JAVA);
    return informationQueries(s, "java_manager");
}

// The provider's container walk with the folder listed, the markers and the label.
Script containers(u16 applet) {
    Script s;
    s.library(applet, M_QUORVEL);
    bridgeLogin(s, "java_minsa_pin_bridge_login", USER_PIN);
    containerWalk(s, "java_minsa", 0xC001, 0xF001, pattern(120, 14));
    s.op("java_minsa_marker");
    s.op("java_minsa_label_write").label(bytesOf("Minsa label"));
    s.op("java_minsa_label_marker");
    s.op("java_minsa_label_read");
    s.op("java_minsa_fs_info");
    return s;
}

// A Java-family card with a pair of a certificate and its key in the object directory, a
// lone certificate and a lone key.
CardMaker withKeyObjects(const char* family) {
    return [family] {
        auto card = simcards::makeCard(family);
        auto& applet = *card->applet<simcards::JavaFamilyApplet>();
        const bytes one = {0x01}, two = {0x02}, three = {0x03};
        applet.addCertificateObject(0x1001, rsaTestKey(1024).certificate,
                                    crytest::fipsCertificateAttributes(one));
        applet.addKeyObject(0x3001, rsaTestKey(1024).privateKeyDer, crytest::fipsKeyAttributes(one));
        applet.addCertificateObject(0x1002, rsaTestKey(1020).certificate,
                                    crytest::fipsCertificateAttributes(two));
        applet.addKeyObject(0x3003, rsaTestKey(1024).privateKeyDer,
                            crytest::fipsKeyAttributes(three));
        return card;
    };
}

// The key objects listed and walked (each key deciphers a block below its modulus), then one
// selected by its number.
Script keyObjects(u16 applet) {
    Script s;
    s.library(applet, M_QUORVEL);
    s.op("java_minsa_keys_list").byte(0);
    bridgeLogin(s, "java_minsa_pin_bridge_login", USER_PIN);
    s.op("java_minsa_keys_walk");
    for (int i = 0; i < 4; ++i) s.flag(true).flag(false);
    s.op("java_minsa_keys_select").byte(1).flag(true).byte(0x01);
    s.op("java_minsa_keys_info");
    s.op("java_minsa_keys_decrypt").chunk(pattern(128, 15), LARGEST_BLOCK);
    return s;
}

// The provider's container walk, the markers, the master file's descriptor and listing.
Script veltFiles() {
    Script s;
    s.library(VELT, M_VELT16);
    bridgeLogin(s, "velt_pin_bridge_login", USER_PIN);
    containerWalk(s, "velt", 0xC001, 0xF001, pattern(100, 16));
    s.op("velt_marker");
    s.op("velt_label_write").label(bytesOf("Velt label"));
    s.op("velt_label_marker");
    s.op("velt_label_read");
    s.op("velt_fs_select").path({0x3F00});
    s.op("velt_fs_info");
    s.op("velt_fs_list").byte(2);
    return s;
}

// The newer generation's information, with the reader's control exchanges.
Script velt4() {
    Script s;
    s.library(VELT, M_VELT42);
    informationQueries(s, "velt");
    s.op("velt_pin_info");
    // The reader's outputs are the input's: here it has none to give.
    for (u8 exchange : {0, 1, 2}) s.op("velt_reader").byte(exchange).chunk({}, 0xFF);
    return s;
}

// On a Velt4 FIPS token: the login, the FIPS key changes under its session, the PINs only
// Velt tokens have, the logout.
Script velt4FipsPin() {
    Script s;
    s.library(VELT, M_VELT42);
    bridgeLogin(s, "velt_pin_bridge_login", USER_PIN);
    s.op("velt_key_set").byte(0x11).chunk(pattern(24, 17), LONGEST_KEY).byte(0);
    s.op("velt_key_set").byte(0x12).chunk(pattern(24, 18), LONGEST_KEY).byte(1);
    s.op("velt_pin_select_own").flag(true);
    s.op("velt_pin_select_own").flag(false);
    s.op("velt_pin_info");
    s.op("velt_pin_logout");
    return s;
}

// The keys a PIN gives with the card's salt, and the salt alone.
Script veltPinKeys() {
    Script s;
    s.library(VELT, M_VELT16);
    s.op("velt_keys").flag(true).chunk(bytesOf(USER_PIN), 48);
    s.op("velt_keys").flag(false);
    bridgeLogin(s, "velt_pin_bridge_login", USER_PIN);
    s.op("velt_pin_challenge");
    return s;
}

// A wrong PIN, which the card answers 6300 alone, then the right one: the host's copy of the
// tries goes down, then back up.
std::unique_ptr<simcards::SimulatedCard> veltPlainWrongPin() {
    auto card = simcards::makeCard("Velt16");
    card->applet<simcards::VeltApplet>()->answerWrongPinPlainly(true);
    return card;
}

Script veltWrongPin() {
    Script s;
    s.library(VELT, M_VELT16);
    s.op("velt_pin_bridge_login").pin("9999");
    s.op("velt_pin_info");
    bridgeLogin(s, "velt_pin_bridge_login", USER_PIN);
    s.op("velt_pin_info");
    return s;
}

// A folder of the application directory holding `files` empty files, made on the card's tree
// with free access bytes, as many as the family keeps for each kind.
void folderOfFiles(simcards::JavaFileTree& tree, const libapdu::path& application, u16 folder,
                   std::size_t files, std::size_t folderAccesses, std::size_t fileAccesses) {
    simcards::JavaCardFile& made =
        tree.add(*tree.find(application), folder, true, 0, bytes(folderAccesses, 0x00));
    for (std::size_t i = 0; i < files; ++i)
        tree.add(made, static_cast<u16>(0x1000 + i), false, 0, bytes(fileAccesses, 0x00));
}

// A Java-family card whose folder holds 150 files: a LIST page names 100. On a card going
// round each later page is the first one again.
CardMaker withLongFolder(const char* family, bool goingRound) {
    return [family, goingRound] {
        auto card = simcards::makeCard(family);
        auto& applet = *card->applet<simcards::JavaFamilyApplet>();
        folderOfFiles(applet.files(), {0x6666, 0x5000}, LONG_FOLDER, 150, 5, 5);
        applet.setListGoingRound(goingRound);
        return card;
    };
}

Script longFolderListed(u16 applet) {
    Script s;
    s.library(applet, M_QUORVEL);
    s.op("java_minsa_fs_select").path({LONG_FOLDER});
    s.op("java_minsa_fs_list").byte(LIST_FILES);
    return s;
}

// A Velt card whose folders hold 300 files, more than the facet lists (it stops once 256
// have come), and 41, whose second page names one file and whose third is empty. A page
// names 40. On a card going round each later page is the first one again.
CardMaker veltWithLongFolders(bool goingRound) {
    return [goingRound] {
        auto card = simcards::makeCard("Velt16");
        auto& applet = *card->applet<simcards::VeltApplet>();
        folderOfFiles(applet.files(), {0x6666}, LONG_FOLDER, 300, 8, 7);
        folderOfFiles(applet.files(), {0x6666}, SHORT_FOLDER, 41, 8, 7);
        applet.setListGoingRound(goingRound);
        return card;
    };
}

Script veltFoldersListed() {
    Script s;
    s.library(VELT, M_VELT16);
    for (u16 folder : {LONG_FOLDER, SHORT_FOLDER}) {
        s.op("velt_fs_select").path({folder});
        s.op("velt_fs_list").byte(LIST_FILES);
    }
    return s;
}

}  // namespace

std::vector<Scenario> javaVeltScenarios() {
    return {
        {"library_java_fips", HOSTILE_CARD, plain("JavaFips"), javaFips},
        {"library_java_manager", HOSTILE_CARD, plain("Java"), javaManager},
        {"library_java_keys", HOSTILE_CARD, withKeyObjects("Java"),
         [] { return keyObjects(JAVA); }},
        {"library_minsa", HOSTILE_CARD, plain("Minsa"), [] { return containers(MINSA); }},
        {"library_minsa_keys", HOSTILE_CARD, withKeyObjects("Minsa"),
         [] { return keyObjects(MINSA); }},
        {"library_velt16_files", HOSTILE_CARD, plain("Velt16"), veltFiles},
        {"library_velt4", HOSTILE_CARD, plain("Velt42"), velt4},
        {"library_velt42_fips_pin", HOSTILE_CARD, plain("Velt42Fips"), velt4FipsPin},
        {"library_velt_keys", HOSTILE_CARD, plain("Velt16"), veltPinKeys},
        {"library_velt_wrong_pin", HOSTILE_CARD, veltPlainWrongPin, veltWrongPin},
        {"library_java_long_list", HOSTILE_CARD, withLongFolder("Java", false),
         [] { return longFolderListed(JAVA); }},
        {"library_java_list_going_round", HOSTILE_CARD, withLongFolder("Java", true),
         [] { return longFolderListed(JAVA); }},
        {"library_minsa_long_list", HOSTILE_CARD, withLongFolder("Minsa", false),
         [] { return longFolderListed(MINSA); }},
        {"library_minsa_list_going_round", HOSTILE_CARD, withLongFolder("Minsa", true),
         [] { return longFolderListed(MINSA); }},
        {"library_velt_long_list", HOSTILE_CARD, veltWithLongFolders(false), veltFoldersListed},
        {"library_velt_list_going_round", HOSTILE_CARD, veltWithLongFolders(true),
         veltFoldersListed},
    };
}

}  // namespace recorder
