// Scenarios on the simulated Gost, Gost2 and Karo cards: the tokens' information, the Gost2
// information records, key pairs and paged listings (on an honest card and on one that goes
// round), the Karo file system, label and PIN, and the Karo label rewrite's recovery from a
// failed step.
#include "cards/applet_gost2.h"
#include "cards/applet_karo.h"
#include "cards/card_factory.h"
#include "scenario_steps.h"
#include "support/container_files.h"
#include "support/hex.h"

namespace recorder {

namespace {

using testing_support::bytesOf;
using testing_support::pattern;

const char* const GOST_PIN = "123456";
const char* const KARO_PIN = "1234";
// Argument sizes as the Gost2 key operations draw them.
const std::size_t LONGEST_HASH_PIECE = 0x120;
const std::size_t LONGEST_SIGNING_INPUT = 40;
const std::size_t LONGEST_PEER_KEY = 70;
const std::size_t LONGEST_AGREEMENT_VALUE = 10;
const u8 SIGNATURE_PAIR = 3;
const u8 EXCHANGE_PAIR = 4;

// The token's information, then the PIN state and the label.
Script& information(Script& s, const std::string& prefix) {
    informationQueries(s, prefix);
    s.op(prefix + "_pin_info");
    return s.op(prefix + "_label_read");
}

Script gostInformation() {
    Script s;
    s.library(GOST, M_QUORVEL);
    return information(s, "gost");
}

// Every information record the applet keeps, the secure-messaging records and state, and
// the label written in its record: sixteen operations, as many as an input runs.
Script gost2Information() {
    Script s;
    s.library(GOST2, M_QUORVEL);
    for (u8 tag : {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x09, 0x0B})
        s.op("gost2_information_record").byte(tag);
    s.op("gost2_information_sm_support");
    s.op("gost2_information_sm_slot").byte(1);
    s.op("gost2_session_status").flag(true);
    bridgeLogin(s, "gost_pin_bridge_login", GOST_PIN);
    s.op("gost_label_write").label(bytesOf("Gost2 label"));
    s.op("gost_label_read");
    return s;
}

// A value the input gives where the operation draws one below a range now and then.
Script& below(Script& s, u8 v) { return s.flag(false).byte(v); }

// A signature pair and an exchange pair made, listed and read; a hash fed in one piece and
// signed; a key agreed with the exchange pair, whose parameters the card's list gives; the
// signature pair removed.
Script gost2Keys() {
    Script s;
    s.library(GOST2, M_QUORVEL);
    bridgeLogin(s, "gost_pin_bridge_login", GOST_PIN);
    below(s.op("gost2_keys_generate"), 1).flag(false);
    below(s.op("gost2_keys_generate"), 2).flag(true);
    below(s.op("gost2_keys_objects"), 1).byte(1);
    below(s.op("gost2_keys_objects"), SIGNATURE_PAIR).byte(1);
    below(s.op("gost2_keys_public_key"), SIGNATURE_PAIR).byte(1);
    below(s.op("gost2_keys_hash"), 1).byte(1).chunk(pattern(100, 7), LONGEST_HASH_PIECE);
    s.op("gost2_keys_sign").byte(1).chunk(bytes(), LONGEST_SIGNING_INPUT);
    s.chunk(pattern(32, 8), LONGEST_SIGNING_INPUT);
    s.op("gost2_keys_agree").chunk(pattern(64, 9), LONGEST_PEER_KEY);
    s.chunk(pattern(8, 10), LONGEST_AGREEMENT_VALUE).byte(2);
    below(s, 0).flag(true);
    s.op("gost2_keys_remove").byte(1);
    below(s, SIGNATURE_PAIR);
    below(s.op("gost2_keys_objects"), EXCHANGE_PAIR).byte(1);
    return s;
}

// A Gost2 token holding more containers than one LIST page carries; on a card that goes
// round, each next page is the first one again.
CardMaker gost2WithContainers(bool goingRound) {
    return [goingRound] {
        auto card = simcards::makeCard("Gost2");
        simcards::Gost2Applet& applet = *card->applet<simcards::Gost2Applet>();
        simcards::Gost2FileTree& tree = applet.tree();
        simcards::Gost2Node& e00e = *tree.add(tree.root(), CONTAINERS[1], true, 0x0DB7, 0);
        simcards::Gost2Node& containers = *tree.add(e00e, CONTAINERS[2], true, 0x0DB7, 0);
        for (u16 fid = 0xC001; fid <= 0xC028; ++fid) tree.add(containers, fid, true, 0x0DB7, 0);
        applet.setListGoingRound(goingRound);
        return card;
    };
}

Script gost2ContainerList() {
    Script s;
    s.library(GOST2, M_QUORVEL);
    s.op("gost_fs_select").path(CONTAINERS);
    s.op("gost_fs_list").byte(2);
    return s;
}

// The configuration record, the FIPS state, the user PIN's and a challenge.
Script karoOpening() {
    Script s;
    s.library(KARO, M_KARO);
    s.op("karo_config");
    s.op("karo_info_fips");
    s.op("karo_pin_select").byte(0);
    s.op("karo_pin_info");
    s.op("karo_pin_challenge");
    return s;
}

// The provider's container walk, the container folder listed and the master file's
// descriptor; a directory made, resized and removed.
Script karoFileSystem() {
    Script s;
    s.library(KARO, M_KARO);
    bridgeLogin(s, "karo_pin_bridge_login", KARO_PIN);
    containerWalk(s, "karo", 0xC001, 0xF001, pattern(48, 11));
    s.op("karo_fs_select").path({0x3F00});
    s.op("karo_fs_info");
    s.op("karo_fs_list").byte(2);
    s.op("karo_fs_create").fid(0x8000).fileInfo(1, 32, 0, 0);
    s.op("karo_fs_select").path({0x3F00, 0x8000});
    s.op("karo_fs_write").flag(false).data(pattern(32, 12));
    s.op("karo_fs_resize").word(48);
    readWhole(s, "karo_fs_read");
    s.op("karo_fs_remove");
    return s;
}

// The label written and read, the PIN changed, proved again, logged out and unblocked.
Script karoLabelAndPin() {
    Script s;
    s.library(KARO, M_KARO);
    bridgeLogin(s, "karo_pin_bridge_login", KARO_PIN, "5678");
    s.op("karo_label_write").label(bytesOf("Karo label"));
    s.op("karo_label_read");
    s.op("karo_pin_info");
    s.op("karo_pin_logout");
    s.op("karo_pin_select").byte(0);
    s.op("karo_pin_login").pin("5678");
    s.op("karo_pin_challenge");
    s.op("karo_pin_unblock").pin(KARO_PIN);
    s.op("karo_pin_info");
    return s;
}

// The Karo label rewrite's commands, by what they are: the SELECT of the label file 3F00 8000
// AAAA, the CREATE of a file (the label directory is created as kind 02), the DELETE of the
// current file and the first WRITE.
const simcards::SimulatedCard::CommandTest KARO_SELECT_OF_LABEL =
    simcards::startingWith(testing_support::hex("00 A4 00 00 08 00 03 00 3F 00 80 AA AA"));
const simcards::SimulatedCard::CommandTest KARO_CREATE_OF_FILE =
    simcards::startingWith(testing_support::hex("00 E0 00 00 06 01"));
const simcards::SimulatedCard::CommandTest KARO_DELETE_OF_FILE =
    simcards::startingWith(testing_support::hex("00 E2 00 00 01 01"));
const simcards::SimulatedCard::CommandTest KARO_WRITE =
    simcards::startingWith(testing_support::hex("00 D0"));

// Karo status words as the card puts them on the wire, low byte first.
u16 karo(u16 sw) { return simcards::KaroApplet::wire(sw); }
const u16 KARO_NO_ROOM = karo(0x6A84);
const u16 KARO_NOT_FOUND = karo(0x6407);
const u16 KARO_MISSING = karo(0x6A82);

// A Karo card whose token already has a label, of another length than the one written.
std::unique_ptr<simcards::SimulatedCard> karoWithLabel() {
    auto card = simcards::makeCard("Karo");
    simcards::JavaFileTree& tree = card->applet<simcards::KaroApplet>()->files();
    simcards::JavaCardFile& folder = tree.add(tree.root(), 0x8000, true, 0, bytes(5, 0x00));
    const bytes old = bytesOf("The old label");
    tree.add(folder, 0xAAAA, false, old.size(), bytes(5, 0x00)).data = old;
    return card;
}

Script karoLabelWritten() {
    Script s;
    s.library(KARO, M_KARO);
    bridgeLogin(s, "karo_pin_bridge_login", KARO_PIN);
    s.op("karo_label_write").label(bytesOf("New label"));
    s.op("karo_label_read");
    return s;
}

// A Karo label rewrite whose steps fail as `faults` says, on a token with or without a label.
Scenario karoLabelFailing(const char* name, bool withLabel, std::vector<Fault> faults) {
    const CardMaker ready = withLabel ? CardMaker(karoWithLabel) : plain("Karo");
    return {name, HOSTILE_CARD, failingInTurn(ready, std::move(faults)), karoLabelWritten};
}

}  // namespace

std::vector<Scenario> gostKaroScenarios() {
    return {
        {"library_gost", HOSTILE_CARD, plain("Gost"), gostInformation},
        {"library_gost2", HOSTILE_CARD, plain("Gost2"), gost2Information},
        {"library_gost2_keys", HOSTILE_CARD, plain("Gost2"), gost2Keys},
        {"library_gost2_long_list", HOSTILE_CARD, gost2WithContainers(false), gost2ContainerList},
        {"library_gost2_list_going_round", HOSTILE_CARD, gost2WithContainers(true),
         gost2ContainerList},
        {"library_karo", HOSTILE_CARD, plain("Karo"), karoOpening},
        {"library_karo_fs", HOSTILE_CARD, plain("Karo"), karoFileSystem},
        {"library_karo_label_pin", HOSTILE_CARD, plain("Karo"), karoLabelAndPin},
        // On a token without a label: the create refused, so no file to see to; carried out
        // with its answer lost, so the file it made gets the new label; confirmed and the
        // write refused, so the file made goes again.
        karoLabelFailing("library_karo_label_create_refused", false,
                         {{KARO_CREATE_OF_FILE, KARO_NO_ROOM, REFUSED}}),
        karoLabelFailing("library_karo_label_create_unanswered", false,
                         {{KARO_CREATE_OF_FILE, KARO_NO_ROOM, ANSWER_LOST}}),
        karoLabelFailing("library_karo_label_new_write_refused", false,
                         {{KARO_WRITE, KARO_NO_ROOM, REFUSED}}),
        // The old label said missing, then the create refused: the file that stands has
        // another length than the new label, so it was there before, and stays.
        karoLabelFailing("library_karo_label_other_length_stands", true,
                         {{KARO_SELECT_OF_LABEL, KARO_NOT_FOUND, REFUSED},
                          {KARO_CREATE_OF_FILE, KARO_NO_ROOM, REFUSED}}),
        // The old label's delete said missing but was not carried out: the create finds the
        // file there, and the old label is found standing.
        karoLabelFailing("library_karo_label_old_stands", true,
                         {{KARO_DELETE_OF_FILE, KARO_MISSING, REFUSED}}),
        // The delete carried out and said missing, the create carried out and its answer
        // lost: the file that stands does not hold the old label, so it goes, and the old
        // label is made again.
        karoLabelFailing("library_karo_label_old_made_again", true,
                         {{KARO_DELETE_OF_FILE, KARO_MISSING, ANSWER_LOST},
                          {KARO_CREATE_OF_FILE, KARO_NO_ROOM, ANSWER_LOST}}),
    };
}

}  // namespace recorder
