// Tokens on the simulated cards, opened as the bridge's createToken opens them: the probe
// over the families, the gate of Java tokens and the final selection, with no Java between.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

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

// A token's transport to a card that outlives the token.
class CardLink : public libapdu::ISender {
public:
    explicit CardLink(simcards::SimulatedCard& card) : m_card(card) {}
    void send(const libapdu::bytes& command, libapdu::bytes& answer) override {
        m_card.send(command, answer);
    }
    libapdu::bytes atr() override { return m_card.atr(); }

private:
    simcards::SimulatedCard& m_card;
};

// A new token on the card with the applet the bridge would choose; raises what the probe
// raises (0xFFFF when no family answers).
std::unique_ptr<libapdu::IToken> openProbedToken(simcards::SimulatedCard& card);

}  // namespace bridge_testing
