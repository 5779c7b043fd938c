// Scenarios on the simulated Vuvizoduv card: the token's information, its file system in the
// simple forms and as named directories, key pairs the card makes, the PINs with the borrowed
// tries of a biometric login type, the biometric facet and the tickets.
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
    };
}

}  // namespace recorder
