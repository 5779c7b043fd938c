// Scenarios on the simulated Vuvizoduv card: the token's information, its file system in the
// simple forms and as named directories, key pairs the card makes, the public objects of the
// key listing, a key import after the PIN facet's first look at the card, the PINs with the
// borrowed tries of a biometric login type, the biometric facet and the tickets; and long
// answers on cards that hand them out a byte at a time or without end.
#include "appcry/cry_vuvizoduv.h"
#include "cards/applet_vuvizoduv.h"
#include "cards/card_factory.h"
#include "cards/vuvizoduv_ticket.h"
#include "scenario_steps.h"
#include "support/container_files.h"

namespace recorder {

namespace {

using simcards::VuvizoduvApplet;
using simcards::VuvizoduvPins;
using testing_support::pattern;

const libapdu::path PUBLIC_DIR = {0x3F00, 0x3000, 0x3001};
// The PIN paths a PIN operation draws: the facet's user and administrator paths first.
const u8 USER_PIN_PATH = 0;
const u8 ADMIN_PIN_PATH = 1;
// A file descriptor's type of a key file.
const u8 KEY_FILE = 4;
const u8 FINGER = 3;
// The login type of the ticket (both the credential and the PIN), by its place among those
// the ticket operations draw.
const u8 BOTH_BY_TICKET = 3;
// The longest public data the biometric operations draw.
const std::size_t LONGEST_PUBLIC_DATA = 300;
// The common listing's choice of the files of a folder, and of the key listing's objects.
const u8 LIST_FILES = 1;
const u8 LISTED_OBJECT = 0;
// Free to read, the user's to change.
const bytes OBJECT_ATTRIBUTES = {0x00, 0x00, 0x00, 0x20};

Script opened() {
    Script s;
    s.library(VUVIZODUV, M_VUVIZODUV);
    return s;
}

Script information() {
    Script s = opened();
    informationQueries(s, "vuvizoduv");
    s.op("vuvizoduv_label_read");
    s.op("vuvizoduv_pin_paths");
    return s;
}

// Files of the public directory made, written, read, resized and removed by the simple
// forms of the commands.
Script fileSystem() {
    Script s = opened();
    bridgeLogin(s, "vuvizoduv_pin_bridge_login", "1234");
    s.op("vuvizoduv_select_simple").path(PUBLIC_DIR);
    s.op("vuvizoduv_create_simple").word(0x0101).fileInfo(1, 40, 0, 0x20);
    s.op("vuvizoduv_select_by_fid").word(0x0101);
    s.op("vuvizoduv_fs_write").flag(false).data(pattern(40, 5));
    readWhole(s, "vuvizoduv_fs_read");
    s.op("vuvizoduv_fs_resize").word(64);
    s.op("vuvizoduv_fs_info");
    s.op("vuvizoduv_select_simple").path(PUBLIC_DIR);
    s.op("vuvizoduv_list_simple").byte(1);
    s.op("vuvizoduv_fs_list").byte(2);
    s.op("vuvizoduv_select_simple").path({0x3F00, 0x3000, 0x3001, 0x0101});
    s.op("vuvizoduv_remove_simple");
    s.op("vuvizoduv_login_type").byte(0x20);
    return s;
}

// A key pair the card makes in a key file of the private directory, then found as a key
// object: selecting it reads the public key from the card's template 7F 49, and the walk
// deciphers a block below its modulus and signs it.
Script cardKeys() {
    Script s = opened();
    bridgeLogin(s, "vuvizoduv_pin_bridge_login", "1234");
    s.op("vuvizoduv_fs_select").path(libapdu::PATH_PKCS_PRIVATE);
    s.op("vuvizoduv_fs_create").fid(0x0042).fileInfo(KEY_FILE, 128, 0, 0);
    s.op("vuvizoduv_keys_generate").byte(0x01).flag(false);
    s.op("vuvizoduv_fs_select").path(libapdu::PATH_PKCS_PRIVATE);
    s.op("vuvizoduv_fs_create").fid(0x0201).fileInfo(1, 16, 0, 0);
    s.op("vuvizoduv_keys_walk").flag(true).flag(true);
    s.op("vuvizoduv_keys_info");
    s.op("vuvizoduv_keys_provider").flag(true);
    return s;
}

// A container made, stored and read, then its folder listed: the containers are named
// directories of the home directory, which the card lists with their DF names.
Script namedDirectories() {
    Script s = opened();
    bridgeLogin(s, "vuvizoduv_pin_bridge_login", "1234");
    containerWalk(s, "vuvizoduv", 0xC001, 0xF001, pattern(20, 4));
    return s;
}

// The user PIN changed and proved again, the administrator's, the external login that the
// card refuses, a challenge, the unblock and the logout.
Script pins() {
    Script s = opened();
    bridgeLogin(s, "vuvizoduv_pin_bridge_login", "1234", "5678");
    s.op("vuvizoduv_pin_info");
    s.op("vuvizoduv_pin_logout");
    s.op("vuvizoduv_pin_select").byte(USER_PIN_PATH);
    s.op("vuvizoduv_pin_login").pin("5678");
    s.op("vuvizoduv_pin_unblock").pin("1234");
    s.op("vuvizoduv_pin_select").byte(ADMIN_PIN_PATH);
    s.op("vuvizoduv_pin_login").pin("87654321");
    s.op("vuvizoduv_pin_challenge");
    s.op("vuvizoduv_pin_external").chunk(bytes(8, 0x00), LONGEST_PUBLIC_DATA);
    s.op("vuvizoduv_pin_info");
    return s;
}

// A token whose login type is the biometric object: its user PIN object counts on the tries
// of the PIN object 0020, which the facet selects as well to read them.
std::unique_ptr<simcards::SimulatedCard> biometricLogin() {
    auto card = simcards::makeCard("Vuvizoduv");
    card->applet<VuvizoduvApplet>()->setLoginType(VuvizoduvPins::BIOMETRIC);
    return card;
}

Script borrowedTries() {
    Script s = opened();
    s.op("vuvizoduv_pin_select").byte(USER_PIN_PATH);
    s.op("vuvizoduv_pin_info");
    return s;
}

// A finger enrolled, listed, matched and erased, on the user's login.
Script biometrics() {
    Script s = opened();
    bridgeLogin(s, "vuvizoduv_pin_bridge_login", "1234");
    s.op("vuvizoduv_bio_enrol").word(40).chunk(pattern(16, 6), LONGEST_PUBLIC_DATA).byte(FINGER);
    s.op("vuvizoduv_bio_fingers");
    s.op("vuvizoduv_bio_public_data").byte(FINGER);
    s.op("vuvizoduv_bio_login_type");
    s.op("vuvizoduv_bio_match").word(40).byte(FINGER);
    s.op("vuvizoduv_bio_erase").byte(FINGER);
    s.op("vuvizoduv_bio_fingers");
    return s;
}

// Tickets that carry the card's credential and the user PIN: a login by both, through the
// PIN facet, then the biometric facet's own.
Script tickets() {
    simcards::TicketContents contents;
    contents.credential = VuvizoduvApplet::TICKET_CREDENTIAL;
    contents.pin = u"1234";
    const bytes record = simcards::ticketRecord(contents);
    Script s = opened();
    s.op("vuvizoduv_pin_select").byte(USER_PIN_PATH);
    s.op("vuvizoduv_pin_ticket").raw(record).byte(BOTH_BY_TICKET);
    s.op("vuvizoduv_pin_info");
    s.op("vuvizoduv_bio_ticket").raw(record).byte(BOTH_BY_TICKET);
    return s;
}

// A certificate attribute file: its header, then the certificate's record.
bytes attributeFile(const bytes& certificate) {
    bytes file = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00,
                  0x00, 0xFF, 0xFF, 0x00, 0x11, 0x00, static_cast<u8>(certificate.size() >> 8),
                  static_cast<u8>(certificate.size())};
    file.insert(file.end(), certificate.begin(), certificate.end());
    return file;
}

// The public directory holding a public object listed on its own (8441), the certificate of
// a private key's object (8401), which the listing leaves to its key, and a file that is no
// object at all. The certificates' bytes are fixed, so that the seed records the same each
// time; they are no certificates a parser takes.
std::unique_ptr<simcards::SimulatedCard> withPublicObjects() {
    auto card = simcards::makeCard("Vuvizoduv");
    simcards::VuvizoduvTree& tree = card->applet<VuvizoduvApplet>()->tree();
    for (u16 fid : {0x8441, 0x8401})
        tree.makeEf({0x3F00, 0x3000, 0x3001, fid}, attributeFile(pattern(64, static_cast<u8>(fid))),
                    OBJECT_ATTRIBUTES);
    tree.makeEf({0x3F00, 0x3000, 0x3001, 0x0101}, pattern(16, 1), OBJECT_ATTRIBUTES);
    return card;
}

// The key objects listed, the public one selected and described.
Script publicObjects() {
    Script s = opened();
    s.op("vuvizoduv_keys_list").byte(0);
    s.op("vuvizoduv_keys_select").byte(LISTED_OBJECT).byte(0);
    s.op("vuvizoduv_keys_info");
    return s;
}

// A key imported into the directory the caller selected, on a token whose PIN facet has not
// looked at the card yet: asking for the user's reference selects the private directory, so
// the import selects the caller's directory again before it sends the key. No one has logged
// in, and the card refuses the key itself.
Script keyAfterThePinLookup() {
    // Opened as the bridge opens it: the start-up checks, which read the login type, do not run.
    Script s;
    s.bridge(M_VUVIZODUV, VUVIZODUV);
    s.op("vuvizoduv_fs_select").path(PUBLIC_DIR);
    // Key file 0042 of 1024 bits, parts of its lengths, exponent 01 00 01; no select of the
    // private directory first.
    s.op("vuvizoduv_keys_create").flag(true).byte(1).byte(0).flag(true);
    s.chunk({0x01, 0x00, 0x01}, 8).flag(false);
    return s;
}

// The public directory holding 70 files, whose LIST answer of 280 bytes takes more than one
// answer, on a card whose answers longer than `chunk` bytes never end.
CardMaker withSeventyFiles(std::size_t chunk) {
    return [chunk] {
        auto card = simcards::makeCard("Vuvizoduv");
        VuvizoduvApplet& applet = *card->applet<VuvizoduvApplet>();
        for (u16 fid = 0x0101; fid < 0x0101 + 70; ++fid) {
            libapdu::path file = PUBLIC_DIR;
            file.push_back(fid);
            applet.tree().makeEf(file, {}, OBJECT_ATTRIBUTES);
        }
        applet.secureMessaging().setAnswerChunk(chunk);
        applet.secureMessaging().setAnswersGoingRound(true);
        return card;
    };
}

Script publicFilesListed() {
    Script s = opened();
    s.op("vuvizoduv_fs_select").path(PUBLIC_DIR);
    s.op("vuvizoduv_fs_list").byte(LIST_FILES);
    return s;
}

}  // namespace

std::vector<Scenario> vuvizoduvScenarios() {
    return {
        {"library_vuvizoduv", HOSTILE_CARD, plain("Vuvizoduv"), information},
        {"library_vuvizoduv_fs", HOSTILE_CARD, plain("Vuvizoduv"), fileSystem},
        {"library_vuvizoduv_keys", HOSTILE_CARD, plain("Vuvizoduv"), cardKeys},
        {"library_vuvizoduv_named", HOSTILE_CARD, plain("Vuvizoduv"), namedDirectories},
        {"library_vuvizoduv_pin", HOSTILE_CARD, plain("Vuvizoduv"), pins},
        {"library_vuvizoduv_borrowed_tries", HOSTILE_CARD, biometricLogin, borrowedTries},
        {"library_vuvizoduv_bio", HOSTILE_CARD, plain("Vuvizoduv"), biometrics},
        {"library_vuvizoduv_ticket", HOSTILE_CARD, plain("Vuvizoduv"), tickets},
        {"library_vuvizoduv_public_objects", HOSTILE_CARD, withPublicObjects, publicObjects},
        {"library_vuvizoduv_key_after_pin_lookup", HOSTILE_CARD, plain("Vuvizoduv"),
         keyAfterThePinLookup},
        // An answer without end in pieces of 255 bytes: 256 GET RESPONSE stay below 64 KiB,
        // and the facet sends no more.
        {"library_vuvizoduv_continuations", HOSTILE_CARD, withSeventyFiles(255), publicFilesListed},
        // In pieces of 256 bytes: the 256th GET RESPONSE would pass 64 KiB.
        {"library_vuvizoduv_endless_answer", HOSTILE_CARD, withSeventyFiles(256),
         publicFilesListed},
    };
}

}  // namespace recorder
