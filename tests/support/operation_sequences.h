// Seeded random sequences of whole operations on a simulated card, checked against a plain
// model: how many sequences a test runs, the one card fault a sequence may meet, and the
// story a failing seed prints (its steps and the card's commands around the fault).
//
// A longer campaign sets LIBAPDU_SEQUENCES (sequences per test and configuration); one seed is
// replayed with LIBAPDU_SEED, which runs that seed alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "cards/simulated_card.h"
#include "libapdu.h"

namespace testing_support {

// The seeds a test runs: `ciShare` of them from `firstSeed` unless the environment asks for
// more, or for one seed alone.
std::vector<std::uint32_t> sequenceSeeds(std::size_t ciShare, std::uint32_t firstSeed = 1);

enum class FaultKind {
    None,
    // The card answers the status word alone and does nothing.
    Refused,
    // The card carries the command out; the host receives the status word alone.
    AnswerLost,
    // The exchange breaks down, as when the card is pulled.
    BrokenTransport,
};

// One failure of one command, numbered as the card numbers them (from 1, for its whole life).
struct CardFault {
    FaultKind kind = FaultKind::None;
    std::size_t command = 0;
    libapdu::u16 sw = 0;

    std::string describe() const;
};

// A fault of a random kind at a random one of the given command numbers (those of the calls a
// test means to fail, as a run without a fault numbered them); no fault when there are none.
// `refusal` is the status word of a refused command; a lost answer comes back as 9000 or as
// `refusal`, both of which a card can send.
CardFault pickFaultAmong(std::mt19937& random, const std::vector<std::size_t>& commands,
                         libapdu::u16 refusal);

void arm(simcards::SimulatedCard& card, const CardFault& fault);

// What a sequence did, for the message of a failing seed.
class SequenceStory {
public:
    SequenceStory(std::string configuration, std::uint32_t seed);

    void step(const std::string& what);
    // What the last step ended with (a code, or "ok").
    void outcome(const std::string& what);
    void setFault(const CardFault& fault) { m_fault = fault; }

    // The seed, the fault, every step, and the card's exchanges around the fault (or the
    // last ones, with no fault). The card must have kept its log from its first command.
    std::string text(const simcards::SimulatedCard& card) const;

private:
    std::string m_configuration;
    std::uint32_t m_seed;
    CardFault m_fault;
    std::vector<std::string> m_steps;
};

}  // namespace testing_support
