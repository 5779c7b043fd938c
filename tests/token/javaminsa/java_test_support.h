// What the Java and Minsa tests share: a transport that leaves the card to the test (so a
// second token can open the same card), a transcript whose commands may leave random bytes
// open, tokens opened on simulated cards, and the key computations of OpenSSL as the oracle.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "cards/simulated_card.h"
#include "libapdu.h"
#include "support/borrowed_card.h"

namespace javatest {

using testing_support::BorrowedCard;

// A strict transcript like the scripted sender's, whose expected commands may hold "??" for
// a byte the host makes at random. The commands sent are kept for further checks.
class MaskedScript : public libapdu::ISender {
public:
    ~MaskedScript() override;
    MaskedScript& expect(const std::string& pattern, const std::string& answer);
    void send(const libapdu::bytes& command, libapdu::bytes& answer) override;
    libapdu::bytes atr() override { return {}; }
    const std::vector<libapdu::bytes>& sent() const { return m_sent; }

private:
    struct Step {
        std::string pattern;
        libapdu::bytes answer;
    };
    std::vector<Step> m_steps;
    std::size_t m_next = 0;
    std::vector<libapdu::bytes> m_sent;
};

// Whether a command matches a pattern of hex bytes and "??".
bool matches(const std::string& pattern, const libapdu::bytes& command);

// The simulated cards of the two families, plain and FIPS, and the instruction bytes the
// tests look for in their logs.
struct SimFamily {
    const char* card;
    libapdu::u16 appletId;
    bool fips;
    libapdu::u8 loginIns;
    libapdu::u8 changeIns;
    libapdu::u8 markerIns;
};

extern const SimFamily JAVA_CARD;
extern const SimFamily JAVA_FIPS_CARD;
extern const SimFamily MINSA_CARD;
extern const SimFamily MINSA_FIPS_CARD;

void PrintTo(const SimFamily& f, std::ostream* os);
std::string nameOf(const SimFamily& f);

struct OpenToken {
    std::unique_ptr<simcards::SimulatedCard> ownedCard;
    simcards::SimulatedCard* card = nullptr;
    std::unique_ptr<libapdu::IToken> token;
};

// The family's card from the card factory, with a token that selected the applet and ran
// its start-up (the FIPS question).
OpenToken openCard(const std::string& family, libapdu::u16 appletId);
// Another token on the same card, as after closing and opening it again.
std::unique_ptr<libapdu::IToken> reopen(simcards::SimulatedCard& card, libapdu::u16 appletId);

}  // namespace javatest
