// Tokens on the simulated cards, opened as the bridge's createToken opens them: the probe
// over the families, the gate of Java tokens and the final selection, with no Java between.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "APDUTokenModule.h"
#include "CardTurns.h"
#include "cards/simulated_card.h"
#include "libapdu.h"

namespace bridge_testing {

// A family the bridge probes, as its simulated card and its user PIN.
struct ProbedFamily {
    const char* card;  // the card factory's name, which tests show as the family's
    const wchar_t* userPin;
};

// DataStore, both Velt generations, Java, Minsa, Vuvizoduv, Gost and Gost2.
const std::vector<ProbedFamily>& probedFamilies();
// Test names and messages show the family by its card.
inline void PrintTo(const ProbedFamily& family, std::ostream* out) { *out << family.card; }
const ProbedFamily& probedFamily(const std::string& card);

// A new token on the card with the applet the bridge would choose, which `chosen`, when
// given, is set to; raises what the probe raises (0xFFFF when no family answers).
std::unique_ptr<libapdu::IToken> openProbedToken(simcards::SimulatedCard& card,
                                                 libapdu::u16* chosen = nullptr);

// As createToken makes a token: in its card's turn, the card known to the turns as
// `cardObject`, probed and registered in the module under `key`.
void createProbedToken(BRNC::APDUSupport::CAPDUTokenModule& module,
                       BRNC::APDUSupport::ICardIdentity& identity, jobject cardObject,
                       simcards::SimulatedCard& card, long long key);

}  // namespace bridge_testing
