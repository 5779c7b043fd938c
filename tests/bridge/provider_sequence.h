// One seeded sequence of the provider's operations (open with and without create, store,
// read, size, delete, close with and without removal, list, and a new token on the same card)
// on a family's simulated card, through the token module as the native methods call it: on
// one token, or alternating at random between two tokens open on the card at once. Every
// token is opened as createToken opens it, in its card's turn, and every call takes its
// token's and its card's turns and catches up on what others did to the card before the
// module's operation. The plain model checks every call, and the card's whole state after
// every failed call, every new token and at the end. The sequence may meet one card fault, or
// two: after the second the calls keep to the model as best they can, and only what no number
// of faults may leave (see provider_must_nevers.h) fails the sequence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "APDUTokenModule.h"
#include "cards/simulated_card.h"
#include "provider_model.h"
#include "provider_must_nevers.h"
#include "support/operation_sequences.h"
#include "turn_testing.h"

namespace bridge_testing {

struct SequenceFamily {
    const char* card;
    FamilyRules rules;
    // Room for the files' contents, where the card gets little so that stores run out of it
    // and files are rewritten anew (DataStore); 0 keeps the card's own.
    libapdu::u32 room;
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
    // `tokens` tokens are open on the card at once, named A, B and on in the story. The fault,
    // if any, meets the command of its number.
    ProviderSequence(const SequenceFamily& family, std::uint32_t seed,
                     const testing_support::CardFault& fault, std::size_t tokens = 1);
    // Each fault meets the operation command of its rank among `operationCommands`, those of
    // the same sequence run without a fault.
    ProviderSequence(const SequenceFamily& family, std::uint32_t seed,
                     std::vector<testing_support::CardFault> faults,
                     const std::vector<std::size_t>& operationCommands, std::size_t tokens = 1);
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
    // How many of the sequence's faults met their commands.
    std::size_t faultsMet() const { return metFaults().size(); }
    bool faultMet() const { return faultsMet() > 0; }
    // Whether a fault the sequence met was `accepted`.
    bool hit(const AcceptedOutcome& accepted) const;
    // Where the sequence left the model after its second fault without leaving anything that
    // no number of faults may leave; null when it kept to the model, or failed otherwise.
    const char* bestEffortStray() const { return m_stray; }
    // Whether the sequence left what no number of faults may leave.
    bool mustNeverBroken() const { return m_mustNeverBroken; }

private:
    // A token open on the card, as the module knows it.
    struct OpenToken {
        long long key = 0;
    };

    std::vector<testing_support::CardFault> metFaults() const;
    std::size_t faultsMetSince(std::size_t before) const;
    // Whether two faults have met their commands: from then on the calls keep to the model as
    // best they can.
    bool bestEffort() const { return faultsMet() >= 2; }
    // Whether the card's command going out now is an operation's, as operationCommands counts
    // them.
    bool inOperation() const { return m_setUpDone && !m_checking; }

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

    long long freeMemory() const;
    bool rewroteAnew(std::size_t fromLogEntry) const;

    bool fail(const std::string& why);
    bool mustNever(const std::string& what);
    bool stray(const char* kind, const std::string& why, bool readAfreshAlready = false);
    bool strayOrFail(const char* kind, const std::string& why);
    template <typename Call>
    bool outcomeOf(Call&& call, long long& error);
    void call(const Operation& op, Outcome& got);
    bool observe(const OpenToken& token, CardView& seen, long long& error);
    bool check(std::size_t token, const std::string& when, bool newlyOpened);
    bool readAfresh(CardView& fresh, std::string& broken);
    bool readsAsTheModel();
    void openToken(OpenToken& slot);
    void dropToken(OpenToken& slot);
    bool reopen(std::size_t token);
    bool newToken(std::size_t token);
    bool openTokens();
    void claimSuccess(const Operation& op, libapdu::u16 open);
    void noteFaulted(const Operation& op, libapdu::u16 open);
    bool afterSecondFault(const Operation& op, bool succeeded, libapdu::u16 open);
    bool perform(const Operation& op);

    const SequenceFamily& m_family;
    const wchar_t* m_pin;
    std::mt19937 m_random;
    // The faults as given; placed among the operation commands, or each at its number.
    std::vector<testing_support::CardFault> m_faults;
    std::optional<testing_support::PlacedFaults> m_placed;
    ProviderModel m_model;
    MustNevers m_mustNevers;
    // The containers and files that the calls which met faults named.
    std::set<libapdu::u16> m_faultedContainers;
    std::set<FileName> m_faultedFiles;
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
    bool m_setUpDone = false;
    // The test is looking at the card.
    bool m_checking = false;
    // The card's numbers of the commands the checks sent, first and last of each check.
    std::vector<std::pair<std::size_t, std::size_t>> m_checkCommands;
    std::string m_failure;
    const char* m_stray = nullptr;
    bool m_mustNeverBroken = false;
};

}  // namespace bridge_testing
