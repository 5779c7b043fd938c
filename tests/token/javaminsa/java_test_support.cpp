/*
 * Provides the shared helpers for the Java and Minsa tests: the four simulated card families, a
 * byte pattern matcher, a strict masked transcript and token openers. MaskedScript keeps an
 * ordered list of steps and a cursor. Each send checks the command against the step under the
 * cursor with matches(), and the destructor reports every step left unsent. openCard makes a card
 * that the returned OpenToken owns, then calls reopen, which wraps that card in a BorrowedCard so
 * that later tokens can share it.
 */
#include "java_test_support.h"

#include <gtest/gtest.h>

#include <cctype>

#include "cards/card_factory.h"
#include "support/hex.h"

namespace javatest {

using libapdu::bytes;
using namespace testing_support;

// The fields are, in order, card name, applet id, FIPS flag, then the login, change and marker
// instruction bytes that the tests search for in card logs.
const SimFamily JAVA_CARD = {"Java", 0x2001, false, 0x11, 0x0F, 0x1B};
const SimFamily JAVA_FIPS_CARD = {"JavaFips", 0x2001, true, 0x11, 0x0F, 0x1B};
const SimFamily MINSA_CARD = {"Minsa", 0x2204, false, 0x10, 0x18, 0x1D};
const SimFamily MINSA_FIPS_CARD = {"MinsaFips", 0x2204, true, 0x10, 0x18, 0x1D};

void PrintTo(const SimFamily& f, std::ostream* os) { *os << f.card; }

std::string nameOf(const SimFamily& f) { return f.card; }

bool matches(const std::string& pattern, const bytes& command) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < pattern.size();) {
        if (std::isspace(static_cast<unsigned char>(pattern[i]))) {
            ++i;
            continue;
        }
        // This fails when the command runs out before the pattern does, or when a single character
        // is left over at the end of the pattern.
        if (at >= command.size() || i + 1 >= pattern.size()) return false;
        const std::string pair = pattern.substr(i, 2);
        if (pair != "??" && hex(pair)[0] != command[at]) return false;
        ++at;
        i += 2;
    }
    // Every command byte must be used, so a command longer than the pattern does not match.
    return at == command.size();
}

// Steps from the cursor onward were never consumed, and each one is reported as its own failure.
MaskedScript::~MaskedScript() {
    for (std::size_t i = m_next; i < m_steps.size(); ++i)
        ADD_FAILURE() << "step " << i + 1 << ": command " << m_steps[i].pattern
                      << " was never sent";
}

MaskedScript& MaskedScript::expect(const std::string& pattern, const std::string& answer) {
    m_steps.push_back(Step{pattern, hex(answer)});
    return *this;
}

void MaskedScript::send(const bytes& command, bytes& answer) {
    // Every command is recorded, including unexpected and mismatched ones, so sent() shows exactly
    // what the host tried.
    m_sent.push_back(command);
    if (m_next >= m_steps.size()) {
        ADD_FAILURE() << "step " << m_next + 1 << ": unexpected command " << toHex(command);
        return;
    }
    const Step& step = m_steps[m_next];
    // On a mismatch the cursor stays put and answer is left untouched, so the next command is
    // checked against this same step.
    if (!matches(step.pattern, command)) {
        ADD_FAILURE() << "step " << m_next + 1 << ": expected command " << step.pattern
                      << " but got " << toHex(command);
        return;
    }
    ++m_next;
    answer = step.answer;
}

std::unique_ptr<libapdu::IToken> reopen(simcards::SimulatedCard& card, libapdu::u16 appletId) {
    std::unique_ptr<libapdu::ISender> sender(new BorrowedCard(card));
    std::unique_ptr<libapdu::IToken> token = libapdu::IToken::create(sender);
    token->selectApplet(appletId);
    return token;
}

OpenToken openCard(const std::string& family, libapdu::u16 appletId) {
    OpenToken out;
    out.ownedCard = simcards::makeCard(family);
    // card must be set before reopen runs, because the token is built on the card it points to.
    out.card = out.ownedCard.get();
    out.token = reopen(*out.card, appletId);
    return out;
}

}  // namespace javatest
