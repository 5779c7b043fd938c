// Scenarios of the bridge's opening on the simulated cards (the probe over the provider's
// families, the Java model gate with its chip-data read, a Java applet that wants an Le on its
// SELECT), and the status words of every family's table, which need no card.
#include <string>

#include "cards/applet_java.h"
#include "cards/applet_java_manager.h"
#include "cards/card_factory.h"
#include "scenario_steps.h"
#include "support/hex.h"

namespace recorder {

namespace {

using testing_support::hex;

// The flag with which the input offers the gate's chip-data read a channel of its own.
const bool CHANNEL_OFFERED = false;
// Chip data the gate refuses: fabricator DEC0, IC type 0001, operating system DEC1.
const char* const REFUSED_CHIP = "DE C0 00 01 DE C1";

// A Java card that also carries the DataStore applet, which the probe tries first.
std::unique_ptr<simcards::SimulatedCard> javaWithDataStore() {
    auto card = simcards::makeCard("Java");
    for (auto& applet : simcards::dataStoreApplets()) card->addApplet(std::move(applet));
    return card;
}

std::unique_ptr<simcards::SimulatedCard> javaOfRefusedChip() {
    auto card = simcards::makeCard("Java");
    card->applet<simcards::JavaManagerApplet>()->setChipData(hex(REFUSED_CHIP));
    return card;
}

// The Java applet answers the probe's SELECT, and the gate's, with 6C10 first.
std::unique_ptr<simcards::SimulatedCard> javaWantingLe() {
    auto card = simcards::makeCard("Java");
    card->applet<simcards::JavaApplet>()->refuseSelectWithoutLe(0x6C10, 2);
    return card;
}

// The bridge's opening, through the gate on a Java token, then what the provider does first
// with the token: the user PIN's state.
Script opened(const libapdu::TTokenType& model, u16 chosen, const std::string& prefix) {
    const u8 USER_PIN_PATH = 0;
    Script s;
    s.bridge(model, chosen);
    if (chosen == JAVA) s.flag(CHANNEL_OFFERED);
    s.op(prefix + "_pin_select").byte(USER_PIN_PATH);
    s.op(prefix + "_pin_info");
    return s;
}

// Refused at the gate, which ends the input's token.
Script javaRefused() {
    Script s;
    s.bridge(M_JAVA, JAVA);
    return s.flag(CHANNEL_OFFERED);
}

// Each family's table judges the same run of status words.
Script statusWords() {
    const std::size_t TABLES = 9;
    const std::size_t LONGEST_ANSWER = 8;
    const char* const ANSWERS[] = {"90 00", "61 10", "62 81", "63 00", "63 C2",
                                   "69 82", "69 83"};
    const u8 JUDGE_STATUS_WORDS = 2;
    Script s;
    s.byte(JUDGE_STATUS_WORDS);
    for (u8 table = 0; table < TABLES; ++table)
        for (const char* answer : ANSWERS) s.byte(table).chunk(hex(answer), LONGEST_ANSWER);
    return s;
}

}  // namespace

std::vector<Scenario> bridgeScenarios() {
    return {
        {"bridge_datastore_first", HOSTILE_CARD, javaWithDataStore,
         [] { return opened(M_QUORVEL, DATASTORE, "datastore"); }},
        {"bridge_gost2", HOSTILE_CARD, plain("Gost2"),
         [] { return opened(M_QUORVEL, GOST2, "gost"); }},
        {"bridge_velt", HOSTILE_CARD, plain("Velt16"), [] { return opened(M_VELT16, VELT, "velt"); }},
        {"bridge_java_gate", HOSTILE_CARD, plain("Java"),
         [] { return opened(M_JAVA, JAVA, "java_minsa"); }},
        {"bridge_java_refused_chip", HOSTILE_CARD, javaOfRefusedChip, javaRefused},
        {"bridge_java_retries", HOSTILE_CARD, javaWantingLe,
         [] { return opened(M_JAVA, JAVA, "java_minsa"); }},
        // Nothing reaches a card: the answers are the script's own.
        {"status_words", HOSTILE_CARD, plain("Velt16"), statusWords},
    };
}

}  // namespace recorder
