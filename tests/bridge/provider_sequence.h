// One seeded sequence of the provider's operations (open with and without create, store,
// read, size, delete, close with and without removal, list, and a new token on the same card)
// on a family's simulated card, through the token module as the native methods call it. The
// plain model checks every call, and the card's whole state after every failed call, every new
// token and at the end. The sequence may meet one card fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "APDUTokenModule.h"
#include "cards/simulated_card.h"
#include "create_watch.h"
#include "provider_model.h"
#include "support/operation_sequences.h"

namespace bridge_testing {

struct SequenceFamily {
    const char* card;
    FamilyRules rules;
    // Room for the files' contents, where the card gets little so that stores run out of it
    // and files are rewritten anew (DataStore); 0 keeps the card's own.
    libapdu::u32 room;
};

inline void PrintTo(const SequenceFamily& family, std::ostream* out) { *out << family.card; }

// A fault that leaves a call neither old nor new by the family's design, told by the command it
// hit.
struct AcceptedOutcome {
    const char* card;
    const char* what;
    // Whether the fault of this kind that hit the command `faulted`, sent after `previous`,
    // is this one.
    bool (*hit)(testing_support::FaultKind kind, const libapdu::bytes& faulted,
                const libapdu::bytes& previous);
};

class ProviderSequence {
public:
    ProviderSequence(const SequenceFamily& family, std::uint32_t seed,
                     const testing_support::CardFault& fault);
    ProviderSequence(const ProviderSequence&) = delete;
    ProviderSequence& operator=(const ProviderSequence&) = delete;

    // Empty when the card and the bridge kept to the model; otherwise the sequence's story.
    std::string run();

    // The card's numbers of the commands that the provider's operations sent after the first
    // token was open: all but those the test sent to look at the card. A run with the same
    // seed sends the same commands until its fault, so a fault at one of these numbers meets
    // an operation and not a check.
    std::vector<std::size_t> operationCommands() const;
    bool faultMet() const {
        return m_fault.kind != testing_support::FaultKind::None &&
               m_card->commandCount() >= m_fault.command;
    }
    // Whether the sequence's fault was `accepted`.
    bool hit(const AcceptedOutcome& accepted) const;

private:
    std::size_t pick(std::size_t low, std::size_t high);
    bool chance(std::size_t percent) { return pick(0, 99) < percent; }
    const ContainerFiles* openFiles() const;
    int chooseFile();
    std::size_t storedSize(int file) const;
    std::size_t dataLength(int file);
    Operation next();

    // Whether the fault hit a command after the card's command `before`.
    bool metFault(std::size_t before) const {
        return m_fault.kind != testing_support::FaultKind::None && m_fault.command > before &&
               m_fault.command <= m_card->commandCount();
    }
    long long freeMemory() const;
    bool rewroteAnew(std::size_t fromLogEntry) const;

    bool fail(const std::string& why);
    template <typename Call>
    bool outcomeOf(Call&& call, long long& error);
    void call(const Operation& op, Outcome& got);
    bool observe(CardView& seen);
    bool check(const char* when);
    void openToken();
    void dropToken();
    bool newToken();
    bool perform(const Operation& op);

    const SequenceFamily& m_family;
    const wchar_t* m_pin;
    std::mt19937 m_random;
    testing_support::CardFault m_fault;
    ProviderModel m_model;
    testing_support::SequenceStory m_story;
    std::unique_ptr<simcards::SimulatedCard> m_card;
    // Declared after the card: its tokens talk to the card until they go.
    BRNC::APDUSupport::CAPDUTokenModule m_module;
    long long m_key = 0;
    long long m_lastKey = 0;
    CreateWatchToken* m_watch = nullptr;
    // The card's command count once the first token was open.
    std::size_t m_setUpEnd = 0;
    // The card's numbers of the commands the checks sent, first and last of each check.
    std::vector<std::pair<std::size_t, std::size_t>> m_checkCommands;
    std::string m_failure;
};

}  // namespace bridge_testing
