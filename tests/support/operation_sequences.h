// Seeded random sequences of whole operations on a simulated card, checked against a plain
// model: how many sequences a test runs, the card faults a sequence may meet (one, or several
// placed among its operations' commands), and the story a failing seed prints (its steps and
// the card's commands around each fault).
//
// A longer campaign sets LIBAPDU_SEQUENCES (sequences per test and configuration) and may start
// at another seed with LIBAPDU_FIRST_SEED; one seed is replayed with LIBAPDU_SEED, which runs
// that seed alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cards/simulated_card.h"
#include "libapdu.h"
#include "support/raised.h"

namespace testing_support {

// The seeds a test runs: `ciShare` of them from `firstSeed` unless the environment asks for
// another count or first seed, or for one seed alone.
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

// `count` faults of random kinds at distinct ones of the given command numbers (as for
// pickFaultAmong), in the order of their commands; as many as there are commands when there
// are fewer.
std::vector<CardFault> pickFaultsAmong(std::mt19937& random,
                                       const std::vector<std::size_t>& commands, std::size_t count,
                                       libapdu::u16 refusal);

// Several faults for one run, each at its place among the commands that the run's operations
// send: a fault picked at the n-th of the operation commands of the run without faults meets
// the n-th operation command of this run. Up to the first fault both runs send the same
// commands, so that fault meets the very command it was picked at; once it has changed what
// the card answered, the run goes another way, and the later faults still meet commands of
// operations, never those of set-up, checks or reopening.
class PlacedFaults {
public:
    // `operationCommands`: the card numbers of the operation commands of the run without
    // faults, in order; each fault names one of them.
    PlacedFaults(std::vector<CardFault> faults, const std::vector<std::size_t>& operationCommands);

    // Arms the faults on the card, which must have no other failure armed: the faults rank
    // the commands as they look at them. `inOperation` says, as each command goes out,
    // whether an operation sends it.
    void arm(simcards::SimulatedCard& card, std::function<bool()> inOperation);
    // The faults, each with the number of the command it met in this run (0 while none).
    std::vector<CardFault> met() const;
    // Whether a fault met one of the commands from `first` to before `end`.
    bool metAmong(std::size_t first, std::size_t end) const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// How one call of a sequence ended: the library error it raised, or a broken transport; the
// card numbers of its commands; whether a fault met one of them.
struct CallOutcome {
    int code = NO_ERROR;
    bool broken = false;
    bool faultMet = false;
    // Its first command and the one after its last.
    std::size_t first = 0;
    std::size_t end = 0;

    bool ok() const { return code == NO_ERROR && !broken; }
    std::size_t sent() const { return end - first; }
    // "ok", "transport broken" or "raised" and the code, for a story.
    std::string text() const;
};

// Runs one call of a sequence on the card. `inCall` is set while it runs, for the faults to tell
// the calls' commands from the others; its commands are added to `commands`.
CallOutcome runCall(const simcards::SimulatedCard& card, const PlacedFaults& faults, bool& inCall,
                    std::vector<std::size_t>& commands, const std::function<void()>& body);

// What a sequence did, for the message of a failing seed.
class SequenceStory {
public:
    SequenceStory(std::string configuration, std::uint32_t seed);

    void step(const std::string& what);
    // What the last step ended with (a code, or "ok").
    void outcome(const std::string& what);
    void setFault(const CardFault& fault) { m_faults = {fault}; }
    void setFaults(std::vector<CardFault> faults) { m_faults = std::move(faults); }

    // The seed, the faults, every step, and the card's exchanges around each fault met (or,
    // with none, those up to command `upTo`, the last ones when 0). The card must have kept its
    // log from its first command.
    std::string text(const simcards::SimulatedCard& card, std::size_t upTo = 0) const;

private:
    std::string m_configuration;
    std::uint32_t m_seed;
    std::vector<CardFault> m_faults;
    std::vector<std::string> m_steps;
};

}  // namespace testing_support
