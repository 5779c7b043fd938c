// One seeded sequence of the provider's operations (open with and without create, store,
// read, size, delete, close with and without removal, list, and a new token on the same card)
// on a family's simulated card, through the token module as the native methods call it: on
// one token, or alternating at random between two tokens open on the card at once. Every
// token is opened as createToken opens it, in its card's turn, and every call takes its
// token's and its card's turns and catches up on what others did to the card before the
// module's operation. The plain model checks every call, and the card's whole state after
// every failed call, every new token and at the end. The sequence may meet one card fault.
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
#include "turn_testing.h"

namespace bridge_testing {

struct SequenceFamily {
    const char* card;
    FamilyRules rules;
    // Room for the files' contents, where the card gets little so that stores run out of it
    // and files are rewritten anew (DataStore); 0 keeps the card's own.
    libapdu::u32 room;
    // The first bytes of the command by which the card makes a new file's object. Carried out
    // with its answer lost, it leaves an object that the file system cannot know of: a file
    // made at full size and never written, whose create raised. A create that fails anywhere
    // else takes back what it made.
    libapdu::bytes create;
};

inline void PrintTo(const SequenceFamily& family, std::ostream* out) { *out << family.card; }

// Every family the bridge probes, with its rules.
const std::vector<SequenceFamily>& sequenceFamilies();

// A fault that leaves a call neither old nor new by the family's design, told by the command it
// hit.
struct AcceptedOutcome {
    const char* card;
    const char* what;
    // Whether the fault that hit the command `faulted`, sent after `previous`, is this one.
    bool (*hit)(const testing_support::CardFault& fault, const libapdu::bytes& faulted,
                const libapdu::bytes& previous);
};

class ProviderSequence {
public:
    // `tokens` tokens are open on the card at once, named A, B and on in the story.
    ProviderSequence(const SequenceFamily& family, std::uint32_t seed,
                     const testing_support::CardFault& fault, std::size_t tokens = 1);
    ProviderSequence(const ProviderSequence&) = delete;
    ProviderSequence& operator=(const ProviderSequence&) = delete;

    // Empty when the card and the bridge kept to the model; otherwise the sequence's story.
    std::string run();
    // The same with the operations given instead of random ones; each names its token.
    std::string run(const std::vector<Operation>& script);

    // The card's numbers of the commands that the provider's operations sent after the
    // tokens were open: all but those the test sent to look at the card. A run with the same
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
    // A token open on the card, as the module knows it.
    struct OpenToken {
        long long key = 0;
        CreateWatchToken* watch = nullptr;
    };

    std::size_t pick(std::size_t low, std::size_t high);
    bool chance(std::size_t percent) { return pick(0, 99) < percent; }
    const ContainerFiles* openFiles(std::size_t token) const;
    int chooseFile(std::size_t token);
    std::size_t storedSize(std::size_t token, int file) const;
    std::size_t dataLength(std::size_t token, int file);
    Operation next();
    std::string tokenName(std::size_t token) const;
    // The card as the turns know it: its address, as no Java is between.
    jobject cardObject() const { return reinterpret_cast<jobject>(m_card.get()); }

    // Whether the fault hit a command after the card's command `before`.
    bool metFault(std::size_t before) const {
        return m_fault.kind != testing_support::FaultKind::None && m_fault.command > before &&
               m_fault.command <= m_card->commandCount();
    }
    long long freeMemory() const;
    bool rewroteAnew(std::size_t fromLogEntry) const;
    bool createAnswerLost(const CreateWatchToken& watch) const;

    bool fail(const std::string& why);
    template <typename Call>
    bool outcomeOf(Call&& call, long long& error);
    void call(const Operation& op, Outcome& got);
    bool observe(std::size_t token, CardView& seen);
    bool check(std::size_t token, const char* when);
    void openToken(std::size_t token);
    void dropToken(std::size_t token);
    bool newToken(std::size_t token);
    bool openTokens();
    bool perform(const Operation& op);

    const SequenceFamily& m_family;
    const wchar_t* m_pin;
    std::mt19937 m_random;
    testing_support::CardFault m_fault;
    ProviderModel m_model;
    testing_support::SequenceStory m_story;
    std::unique_ptr<simcards::SimulatedCard> m_card;
    // The turns keep the card through this identity until the module goes.
    Kept m_kept;
    AddressIdentity m_identity;
    // Declared after the card: its tokens talk to the card until they go.
    BRNC::APDUSupport::CAPDUTokenModule m_module;
    std::vector<OpenToken> m_tokens;
    long long m_lastKey = 0;
    // The card's command count once the tokens were open.
    std::size_t m_setUpEnd = 0;
    // The card's numbers of the commands the checks sent, first and last of each check.
    std::vector<std::pair<std::size_t, std::size_t>> m_checkCommands;
    std::string m_failure;
};

}  // namespace bridge_testing
