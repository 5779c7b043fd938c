#include "scenarios.h"

#include <string>

#include "applet_datastore.h"
#include "applet_gost.h"
#include "applet_java.h"
#include "applet_minsa.h"
#include "cards/applet_datastore.h"
#include "cards/applet_velt.h"
#include "cards/card_factory.h"
#include "libapdu.helper.h"
#include "scenario_steps.h"
#include "support/container_files.h"
#include "support/hex.h"
#include "support/rsa_test_keys.h"
#include "token/appcry/velt_key_files.h"
#include "token/datastore/card_faults.h"
#include "token/datastore/table_objects.h"

namespace recorder {

namespace {

using libapdu::path;
using libapdu::TTokenType;
using testing_support::bytesOf;
using testing_support::Opening;
using testing_support::pattern;
using testing_support::rsaTestKey;
using namespace crytest;

// The secure-messaging target's families and operations, and its longest PIN.
enum SmFamily : u8 { SM_JAVA, SM_MINSA, SM_VELT, SM_VUVIZODUV, SM_GOST };
enum SmOperation : u8 { SM_PROTECTED_COMMAND, SM_CHAINED_COMMAND, SM_PIN_CHANGE };
const std::size_t SM_LONGEST_PIN = 40;

const path GOST_CONTAINER = {0x3F00, 0xE00E, 0x0B00, 0xC001};
const path DATASTORE_CONTAINER = {0x3F00, 0xE00E, 0x0B00, 0xCC01};

path relative(const path& p) { return path(p.begin() + 1, p.end()); }

// A Gost card holding a container of three files, one of them private.
std::unique_ptr<simcards::SimulatedCard> gostWithContainer() {
    auto card = simcards::makeCard("Gost");
    Opening<libapdu::CAppletGost> o(*card);
    o.login(bytesOf("123456"));
    o.storeFile(relative(GOST_CONTAINER), 0xF001, pattern(64, 1), false);
    o.storeFile(relative(GOST_CONTAINER), 0xF002, pattern(80, 2), true);
    o.storeFile(relative(GOST_CONTAINER), 0xF003, pattern(300, 3), false);
    o.pin().logout();
    return card;
}

// A DataStore card holding a container in the given layout.
CardMaker dataStoreWithContainer(u16 layout) {
    return [layout] {
        auto card = simcards::makeCard("DataStore");
        Opening<libapdu::CAppletDataStore> o(*card);
        if (layout != 1) o.applet.switchToFileSystem(layout);
        o.login(bytesOf("1234"));
        o.storeFile(relative(DATASTORE_CONTAINER), 0xF001, pattern(64, 1), false);
        o.storeFile(relative(DATASTORE_CONTAINER), 0xF002, pattern(40, 2), true);
        o.storeFile(relative(DATASTORE_CONTAINER), 0xF004, pattern(300, 3), false);
        o.pin().logout();
        return card;
    };
}

// The card's reference of the Velt key k.
u8 reference(u8 k) { return static_cast<u8>(2 * k + 3); }

// A first-generation Velt card with keys and certificates in every place a plain token
// keeps them, and a certificate without a key.
std::unique_ptr<simcards::SimulatedCard> veltWithKeys() {
    auto card = simcards::makeCard("Velt16");
    simcards::VeltApplet& v = *card->applet<simcards::VeltApplet>();
    auto put = [&](const path& p, const bytes& content) { v.putFile(relative(p), content); };
    put(in(VELT_RSA11, {0x1001}), sizeTable({0x0000, 0x4010, 0x4020, 0x4010}));
    put(in(VELT_CAPI, {0xECEC}), bytesOf("=A&1001"));
    put(in(VELT_CAPI, {0x1001}), {1});
    put(in(VELT_CERTIFICATES, {0x0001}),
        certificateFile(rsaTestKey(1024).certificate, trailerWithId(bytesOf("A"))));
    v.putKey(reference(1), rsaTestKey(1024).privateKeyDer);
    put(in(VELT_LKEYS, {0x0504}), objectStoreKeyFile(0x04));
    put(in(VELT_CERTIFICATES, {0x0003}),
        certificateFile(rsaTestKey(1024).certificate, trailerWithId(testing_support::hex("05"))));
    v.putKey(reference(3), rsaTestKey(1024).privateKeyDer);
    put(in(VELT_CERTIFICATES, {0x0004}), certificateFile(rsaTestKey(1020).certificate, {}));
    return card;
}

// A Velt42 card in FIPS mode with two key objects and their certificates in its object
// directory.
std::unique_ptr<simcards::SimulatedCard> veltFipsWithKeys() {
    auto card = simcards::makeCard("Velt42Fips");
    simcards::VeltApplet& v = *card->applet<simcards::VeltApplet>();
    const struct {
        u16 certificate, key;
        const char* id;
        int bits;
    } objects[] = {{0x1001, 0x3001, "01", 1024}, {0x1002, 0x3002, "02", 1020}};
    for (const auto& o : objects) {
        v.putFile(relative(in(VELT_OBJECTS, {o.certificate, 0x0002})),
                  rsaTestKey(o.bits).certificate);
        v.putFile(relative(in(VELT_OBJECTS, {o.certificate, 0x0001})),
                  fipsCertificateAttributes(testing_support::hex(o.id)));
        v.putFile(relative(in(VELT_OBJECTS, {o.key, 0x0001})),
                  fipsKeyAttributes(testing_support::hex(o.id)));
        v.putDirectoryKey(relative(in(VELT_OBJECTS, {o.key})), rsaTestKey(o.bits).privateKeyDer);
    }
    return card;
}

// A card whose applet of that class is selected, as the secure-messaging target finds it.
template <class Applet>
CardMaker selected(const char* family) {
    return [family] {
        auto card = simcards::makeCard(family);
        Applet(card.get()).selectTokenApp();
        return card;
    };
}

Script gostCatalogue() {
    Script s;
    s.library(GOST, M_QUORVEL);
    s.op("gost_fs_select").path(in(GOST_CONTAINER, {0xF001}));
    readWhole(s, "gost_fs_read");
    s.op("gost_fs_select").path(GOST_CONTAINER);
    s.op("gost_fs_list").byte(1);
    bridgeLogin(s, "gost_pin_bridge_login", "123456");
    s.op("gost_fs_select").path(in(GOST_CONTAINER, {0xF002}));
    readWhole(s, "gost_fs_read");
    s.op("gost_fs_write").flag(false).data(pattern(16, 9));
    // Another party had the card: the catalogue is read again, then the applet selected too.
    s.op("gost_card_forget").flag(false);
    s.op("gost_fs_select").path(in(GOST_CONTAINER, {0xF002}));
    readWhole(s, "gost_fs_read");
    s.op("gost_card_forget").flag(true);
    s.op("gost_fs_select").path(GOST_CONTAINER);
    s.op("gost_fs_list").byte(1);
    return s;
}

// The walk over a stored container, then the label.
Script dataStoreWalk(int layout) {
    Script s;
    s.library(DATASTORE, M_QUORVEL, layout);
    s.op("datastore_fs_select").path(in(DATASTORE_CONTAINER, {0xF001}));
    readWhole(s, "datastore_fs_read");
    s.op("datastore_fs_select").path(DATASTORE_CONTAINER);
    s.op("datastore_fs_list").byte(1);
    bridgeLogin(s, "datastore_pin_bridge_login", "1234");
    s.op("datastore_fs_select").path(in(DATASTORE_CONTAINER, {0xF002}));
    readWhole(s, "datastore_fs_read");
    s.op("datastore_fs_write").flag(false).data(pattern(16, 9));
    s.op("datastore_fs_select").path(in(DATASTORE_CONTAINER, {0xF004}));
    s.op("datastore_fs_remove");
    // Another party had the card: the store is read again at the next select.
    s.op("datastore_card_forget").flag(false);
    // A container of one file stored, read, listed and deleted.
    containerWalk(s, "datastore", 0xCC24, 0xF003, pattern(20, 4));
    s.op("datastore_label_write").label(bytesOf("hostile label"));
    s.op("datastore_label_read");
    return s;
}

Script dataStoreLabel() {
    Script s;
    s.library(DATASTORE, M_QUORVEL);
    s.op("datastore_label_read");
    bridgeLogin(s, "datastore_pin_bridge_login", "1234");
    s.op("datastore_label_write").label(bytesOf("Token label"));
    s.op("datastore_label_read");
    s.op("datastore_label_write").label(bytes(0x110, 0x41));
    s.op("datastore_label_write").label(bytes());
    s.op("datastore_label_read");
    return s;
}

// The DataStore card with a container in the table layout and a second table object: an
// exact copy, or one that names a file otherwise.
CardMaker dataStoreTwoTables(bool conflicting) {
    return [conflicting] {
        auto card = dataStoreWithContainer(2)();
        simcards::DataStoreApplet& store = *card->applet<simcards::DataStoreApplet>();
        bytes table;
        for (const auto& object : store.objects())
            if (object.second.label == 0x3333) table = object.second.content;
        if (conflicting)
            for (std::size_t at = 0; at + 4 <= table.size(); at += 4)
                if (table[at + 3] == 0xF0) table[at + 2] ^= 0x01;
        store.putObject(0x60, 0x3333, 0, table);
        return card;
    };
}

// A label written, then written again: the second rewrite is the one a failure meets.
Script labelRewrite(u16 applet, const TTokenType& model, const std::string& prefix) {
    Script s;
    s.library(applet, model);
    bridgeLogin(s, prefix + "_pin_bridge_login", "1234");
    s.op(prefix + "_label_write").label(bytesOf("first label"));
    s.op(prefix + "_label_write").label(bytesOf("second"));
    s.op(prefix + "_label_read");
    return s;
}

// A file rewritten in place: the card may want the object made anew (6F00 to the opening of
// the write buffer), and may fail once the old one is gone.
Script dataStoreRewrite() {
    Script s;
    s.library(DATASTORE, M_QUORVEL);
    bridgeLogin(s, "datastore_pin_bridge_login", "1234");
    s.op("datastore_fs_select").path(in(DATASTORE_CONTAINER, {0xF001}));
    s.op("datastore_fs_write").flag(false).data(pattern(64, 7));
    readWhole(s, "datastore_fs_read");
    return s;
}

// Folders made in the table layout of a blank store, the first of which also makes the table
// object; each is selected afterwards, which settles what a failed step left unknown.
Script dataStoreFolders() {
    Script s;
    s.library(DATASTORE, M_QUORVEL, 2);
    bridgeLogin(s, "datastore_pin_bridge_login", "1234");
    s.op("datastore_fs_select").path({0x3F00});
    path folder = {0x3F00};
    for (u16 fid : {0xE00E, 0x0B00}) {
        s.op("datastore_fs_create").fid(fid).fileInfo(2, 0, 0, 0);
        folder.push_back(fid);
        s.op("datastore_fs_select").path(folder);
    }
    s.op("datastore_fs_list").byte(2);
    return s;
}

// The DataStore commands the failures pick, and what the card answers then.
const simcards::SimulatedCard::CommandTest TABLE_COMMIT =
    datastore_session::commands::commitAsNew(datastore_session::TABLE_LABEL);
const simcards::SimulatedCard::CommandTest ANY_COMMIT = datastore_session::commands::commitAsNew();
const simcards::SimulatedCard::CommandTest LISTING = datastore_session::commands::enumeration();
const u16 DATASTORE_FAILURE = 0x6A80;

// Key object files made in the PKCS#15 directories, which get their names from their FIDs.
Script vuvizoduvObjectFiles() {
    Script s;
    s.library(VUVIZODUV, M_VUVIZODUV);
    bridgeLogin(s, "vuvizoduv_pin_bridge_login", "1234");
    s.op("vuvizoduv_fs_select").path({0x3F00, 0x3000, 0x3002});
    s.op("vuvizoduv_fs_create").fid(0x0201).fileInfo(1, 64, 0, 0);
    s.op("vuvizoduv_fs_select").path({0x3F00, 0x3000, 0x3002});
    s.op("vuvizoduv_fs_create").fid(0x0221).fileInfo(1, 64, 0, 0);
    s.op("vuvizoduv_fs_select").path({0x3F00, 0x3000, 0x3001});
    s.op("vuvizoduv_fs_create").fid(0x8402).fileInfo(1, 64, 0, 0);
    s.op("vuvizoduv_fs_select").path({0x3F00, 0x3000, 0x3001, 0x8402});
    s.op("vuvizoduv_fs_remove");
    return s;
}

Script dataStoreInformation() {
    Script s;
    s.library(DATASTORE, M_QUORVEL);
    s.op("datastore_info_version").byte(0);
    s.op("datastore_info_id").flag(false).byte(0);
    s.op("datastore_info_colour");
    s.op("datastore_info_fips");
    s.op("datastore_info_memory").flag(true);
    s.op("datastore_info_memory").flag(false);
    s.op("datastore_info_value").flag(false).byte(0);
    s.op("datastore_info_random").length(16, &hostile::Family::mostRandom);
    s.op("datastore_pin_info");
    return s;
}

Script veltKeys() {
    Script s;
    s.library(VELT, M_VELT16);
    s.op("velt_keys_list").byte(0);
    bridgeLogin(s, "velt_pin_bridge_login", "1234");
    // Three containers: two with keys (block kept; the first asked for a signature too,
    // which the family refuses), the lone certificate refusing the decipher after its first
    // choice.
    s.op("velt_keys_walk");
    s.flag(true).flag(true);
    s.flag(true).flag(false);
    s.flag(true);
    s.op("velt_keys_select").byte(0).byte(0);
    s.op("velt_keys_decrypt").chunk(pattern(128, 1), LARGEST_BLOCK);
    return s;
}

Script veltFipsKeys() {
    Script s;
    s.library(VELT, M_VELT42);
    bridgeLogin(s, "velt_pin_bridge_login", "1234");
    s.op("velt_keys_walk");
    for (int i = 0; i < 2; ++i) s.flag(true).flag(false);
    s.op("velt_keys_info");
    return s;
}

Script veltFipsPinChange() {
    Script s;
    s.library(VELT, M_VELT42);
    bridgeLogin(s, "velt_pin_bridge_login", "1234", "5678");
    s.op("velt_pin_info");
    bridgeLogin(s, "velt_pin_bridge_login", "5678");
    return s;
}

Script minsaPinChange() {
    Script s;
    s.library(MINSA, M_QUORVEL);
    bridgeLogin(s, "java_minsa_pin_bridge_login", "1234", "5678");
    s.op("java_minsa_pin_info");
    s.op("java_minsa_pin_logout");
    bridgeLogin(s, "java_minsa_pin_bridge_login", "5678");
    s.op("java_minsa_pin_unblock").pin("1234");
    return s;
}

Script karoInformation() {
    Script s;
    s.library(KARO, M_KARO);
    s.op("karo_info_random").length(8, &hostile::Family::mostRandom);
    s.op("karo_info_version").byte(0);
    s.op("karo_info_id").byte(0);
    s.op("karo_info_colour");
    s.op("karo_info_memory").flag(true);
    s.op("karo_info_memory").flag(false);
    s.op("karo_pin_info");
    s.op("karo_label_read");
    return s;
}

// A Velt applet refuses a card of another model, so the token's first, plain applet stays
// and the facets' own refusals answer the Velt operations. Nothing reaches the card.
Script refusedFacets(int part) {
    Script s;
    s.library(VELT, M_QUORVEL);
    if (part == 0) {
        s.op("velt_fs_info");
        s.op("velt_fs_list").byte(1);
        s.op("velt_fs_remove");
        s.op("velt_fs_resize").word(16);
        s.op("velt_fs_select").path({0x3F00});
        s.op("velt_fs_create").fid(0x0001).fileInfo(1, 16, 0, 0);
        s.op("velt_fs_read").flag(false).length(8, &hostile::Family::largestTransfer).flag(false);
        s.op("velt_fs_write").flag(false).flag(false).length(8, &hostile::Family::largestTransfer);
        s.op("velt_info_colour");
        s.op("velt_info_fips");
        s.op("velt_info_id").byte(0);
        s.op("velt_info_memory").flag(true);
        s.op("velt_info_random").length(8, &hostile::Family::mostRandom);
        s.op("velt_info_value").byte(0);
        s.op("velt_info_version").byte(0);
        s.op("velt_info_memory").flag(false);
    } else if (part == 1) {
        s.op("velt_keys_decrypt").chunk(pattern(8, 1), LARGEST_BLOCK);
        s.op("velt_keys_info");
        s.op("velt_keys_list").byte(0);
        s.op("velt_keys_provider").flag(true);
        s.op("velt_keys_select").byte(0);
        s.op("velt_keys_walk");
        s.op("velt_label_read");
        s.op("velt_label_write").label(bytesOf("label"));
        s.op("velt_pin_info");
        s.op("velt_pin_login").pin("1234");
        s.op("velt_pin_change").pin("1234");
        s.op("velt_pin_challenge");
        s.op("velt_pin_logout");
        s.op("velt_pin_select").byte(0);
        s.op("velt_pin_unblock").pin("1234");
        s.op("velt_pin_bridge_login");
    } else {
        s.op("velt_pin_select").byte(1);
        s.op("velt_pin_select").byte(2);
        s.op("velt_pin_select").byte(3);
        s.op("velt_keys_select").byte(1).flag(true).byte(1);
        s.op("velt_keys_select").byte(4).path({0x3F00, 0x0001});
        s.op("velt_container").fid(0x0001).flag(false).byte(0);
    }
    return s;
}

// The secure-messaging target's choices: the family, the operation, then the operation's
// own: the PINs of a change, or the shape of the command sent (here 80 2A 00 00 with 12 bytes
// of data behind a one-byte Lc, and no Le).
Script smPinChange(SmFamily family) {
    Script s;
    s.byte(family).byte(SM_PIN_CHANGE);
    s.text("1234", SM_LONGEST_PIN).text("5678", SM_LONGEST_PIN);
    return s;
}
Script smCommand(SmFamily family, SmOperation operation) {
    const u8 SHORT_LENGTH_NO_LE = 0x00;
    Script s;
    s.byte(family).byte(operation).byte(SHORT_LENGTH_NO_LE).byte(12);
    return s;
}

// The DataStore layouts and failure paths, the Gost catalogue, the Karo and Minsa label
// rewrites, the Velt keys and PINs, the facets' own refusals and the secure-messaging PIN
// changes and commands.
std::vector<Scenario> firstScenarios() {
    return {
        {"library_gost_catalogue", HOSTILE_CARD, gostWithContainer, gostCatalogue},
        {"library_datastore_fs", HOSTILE_CARD, dataStoreWithContainer(1),
         [] { return dataStoreWalk(-1); }},
        {"library_datastore_table", HOSTILE_CARD, dataStoreWithContainer(2),
         [] { return dataStoreWalk(2); }},
        {"library_datastore_label", HOSTILE_CARD, plain("DataStore"), dataStoreLabel},
        {"library_datastore_recreate", HOSTILE_CARD,
         failing(dataStoreWithContainer(1), 7, 0x6F00, REFUSED), dataStoreRewrite},
        {"library_datastore_recreate_fails", HOSTILE_CARD,
         failing(failing(dataStoreWithContainer(1), 7, 0x6F00, REFUSED), 9, 0x6A84, REFUSED),
         dataStoreRewrite},
        {"library_datastore_two_tables", HOSTILE_CARD, dataStoreTwoTables(false),
         [] { return dataStoreWalk(2); }},
        {"library_datastore_two_tables_disagree", HOSTILE_CARD, dataStoreTwoTables(true),
         [] {
             Script s;
             s.library(DATASTORE, M_QUORVEL, 2);
             s.op("datastore_fs_select").path(DATASTORE_CONTAINER);
             return s;
         }},
        {"library_datastore_table_lost_delete", HOSTILE_CARD,
         failing(dataStoreWithContainer(2), 24, 0x6A80, ANSWER_LOST),
         [] { return dataStoreWalk(2); }},
        {"library_datastore_table_commit_unanswered", HOSTILE_CARD,
         failing(dataStoreWithContainer(2), 39, 0x9000, ANSWER_LOST),
         [] { return dataStoreWalk(2); }},
        {"library_datastore_label_lost_delete", HOSTILE_CARD,
         failing(dataStoreWithContainer(1), 25, 0x6A80, ANSWER_LOST),
         [] { return dataStoreWalk(1); }},
        {"library_karo_label_lost_delete", HOSTILE_CARD,
         failing(plain("Karo"), 13, 0x0164, ANSWER_LOST),
         [] { return labelRewrite(KARO, M_KARO, "karo"); }},
        {"library_karo_label_create_fails", HOSTILE_CARD,
         failing(plain("Karo"), 16, 0x0164, REFUSED),
         [] { return labelRewrite(KARO, M_KARO, "karo"); }},
        {"library_karo_label_write_fails", HOSTILE_CARD,
         failing(plain("Karo"), 18, 0x0164, REFUSED),
         [] { return labelRewrite(KARO, M_KARO, "karo"); }},
        {"library_minsa_label_lost_resize", HOSTILE_CARD,
         failing(plain("Minsa"), 20, 0x6A80, ANSWER_LOST),
         [] { return labelRewrite(MINSA, M_QUORVEL, "java_minsa"); }},
        {"library_minsa_label_write_fails", HOSTILE_CARD,
         failing(plain("Minsa"), 22, 0x6A80, REFUSED),
         [] { return labelRewrite(MINSA, M_QUORVEL, "java_minsa"); }},
        // The table object's COMMIT as new carried out, its answer lost and the listing after
        // it refused: the next listing finds the facet's own table object among the unseen
        // ones. Then a folder's COMMIT the same way, with the table known.
        {"library_datastore_table_found_again", HOSTILE_CARD,
         failingInTurn(plain("DataStore"), {{TABLE_COMMIT, DATASTORE_FAILURE, ANSWER_LOST},
                                            {LISTING, DATASTORE_FAILURE, REFUSED},
                                            {ANY_COMMIT, DATASTORE_FAILURE, ANSWER_LOST},
                                            {LISTING, DATASTORE_FAILURE, REFUSED}}),
         dataStoreFolders},
        // The table object's COMMIT refused and the listing after it refused too: the next
        // listing finds no table object the facet could have made.
        {"library_datastore_table_not_made", HOSTILE_CARD,
         failingInTurn(plain("DataStore"), {{TABLE_COMMIT, DATASTORE_FAILURE, REFUSED},
                                            {LISTING, DATASTORE_FAILURE, REFUSED}}),
         dataStoreFolders},
        {"library_vuvizoduv_object_files", HOSTILE_CARD, plain("Vuvizoduv"), vuvizoduvObjectFiles},
        {"library_datastore_information", HOSTILE_CARD, plain("DataStore"), dataStoreInformation},
        {"library_velt16_keys", HOSTILE_CARD, veltWithKeys, veltKeys},
        {"library_velt42_fips_keys", HOSTILE_CARD, veltFipsWithKeys, veltFipsKeys},
        {"library_velt42_fips_pin_change", HOSTILE_CARD, plain("Velt42Fips"), veltFipsPinChange},
        {"library_minsa_pin_change", HOSTILE_CARD, plain("Minsa"), minsaPinChange},
        {"library_karo_information", HOSTILE_CARD, plain("Karo"), karoInformation},
        {"library_velt_refused_facets_1", HOSTILE_CARD, plain("Velt16"),
         [] { return refusedFacets(0); }},
        {"library_velt_refused_facets_2", HOSTILE_CARD, plain("Velt16"),
         [] { return refusedFacets(1); }},
        {"library_velt_refused_facets_3", HOSTILE_CARD, plain("Velt16"),
         [] { return refusedFacets(2); }},
        {"java_fips_pin_change", SM_ANSWERS, selected<libapdu::CAppletJava>("JavaFips"),
         [] { return smPinChange(SM_JAVA); }},
        {"minsa_fips_pin_change", SM_ANSWERS, selected<libapdu::CAppletMinsa>("MinsaFips"),
         [] { return smPinChange(SM_MINSA); }},
        {"java_chain", SM_ANSWERS, plain("Java"),
         [] { return smCommand(SM_JAVA, SM_CHAINED_COMMAND); }},
        {"velt_chain", SM_ANSWERS, plain("Velt16"),
         [] { return smCommand(SM_VELT, SM_CHAINED_COMMAND); }},
        {"gost_chain", SM_ANSWERS, plain("Gost"),
         [] { return smCommand(SM_GOST, SM_CHAINED_COMMAND); }},
        {"gost_protected", SM_ANSWERS, plain("Gost"),
         [] { return smCommand(SM_GOST, SM_PROTECTED_COMMAND); }},
    };
}

}  // namespace

const std::vector<Scenario>& scenarios() {
    static const std::vector<Scenario> all = [] {
        std::vector<Scenario> out = firstScenarios();
        for (auto group :
             {vuvizoduvScenarios, gostKaroScenarios, javaVeltScenarios, bridgeScenarios})
            for (Scenario& s : group()) out.push_back(std::move(s));
        return out;
    }();
    return all;
}

}  // namespace recorder
