// Seeded random sequences of the provider's operations on the card of every family the bridge
// probes, checked against a plain model: once with no fault, once with one failed command per
// sequence (refused, carried out with its answer lost, or a broken transport), after which
// every container and file must be old or new and the same token must go on, and once with two
// failed commands, after which the calls keep to the model as best they can but must never
// leave another file's data under a name, a success that a new token does not read, or two
// objects on the card for one name. Each runs on one token, and alternating between two tokens
// open on the card at once, whose calls must leave the card as if one token had made them all.
//
// LIBAPDU_SEQUENCES sets how many sequences each family runs per mode, LIBAPDU_FIRST_SEED the
// seed they start from; LIBAPDU_SEED=n replays sequence n alone. A failing sequence prints its
// steps and the card's commands around each fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "provider_sequence.h"

namespace {

using bridge_testing::AcceptedOutcome;
using bridge_testing::ProviderSequence;
using bridge_testing::SequenceFamily;
using libapdu::bytes;
using testing_support::CardFault;
using testing_support::FaultKind;

const std::size_t CI_SEQUENCES = 20;
const std::size_t CI_TWO_TOKEN_SEQUENCES = 20;
const std::size_t CI_TWO_FAULT_SEQUENCES = 20;
// Failing seeds whose whole story a test prints; the others are named.
const std::size_t STORIES_SHOWN = 3;
// A refusal that means nothing in particular to any family: it is no "file not found".
const libapdu::u16 REFUSAL = 0x6581;

// The command that the accepted outcome below hits.
bool startsWith(const bytes& command, const bytes& prefix) {
    return command.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), command.begin());
}

const bytes GOST_REMOVE_OBJECT = {0x80, 0x12, 0x30, 0x00};
const bytes GOST_LIST_OBJECTS = {0x80, 0x12, 0x10, 0x00};
const bytes GOST_LIST_ATTRIBUTES = {0x80, 0x13, 0x40, 0x00};
const bytes DATASTORE_ENUMERATE = {0x80, 0x20, 0x60, 0x00};

// A command carried out whose answer reached the host as 9000 alone, its data lost.
bool bareSuccess(const CardFault& fault) {
    return fault.kind == FaultKind::AnswerLost && fault.sw == 0x9000;
}

// Outcomes of a fault that leave a call neither old nor new and that stay by design. A
// sequence whose fault hit such a command and that then strays from the model is counted and
// named, not failed.
// - Gost removes a read-protected file's content before the file, and a removal that stops
//   between the two leaves the file listed with its reads refused; deleting it again finishes
//   the removal (the Gost card tests show that). Any other order would change what a removal
//   sends.
const AcceptedOutcome ACCEPTED_OUTCOMES[] = {
    {"Gost",
     "the removal of a read-protected file whose file object's REMOVE OBJECT fails after its "
     "data object went leaves the file listed without its content (reads refused with 6900) "
     "until it is removed again",
     [](const CardFault& fault, const bytes& faulted, const bytes& previous) {
         return fault.kind != FaultKind::AnswerLost && startsWith(faulted, GOST_REMOVE_OBJECT) &&
                startsWith(previous, GOST_REMOVE_OBJECT);
     }},
    // A listing that comes back as a bare 9000, its records gone, tells of an empty store or
    // an object without attributes, both of which a card may hold: a token that reads the
    // whole store then (a new one, or one that another token's calls made read it afresh)
    // works on what it was told. No card answers a listing so; the library cannot tell.
    {"DataStore",
     "a listing of the store whose answer comes back as a bare 9000 shows the token a store "
     "without the objects it lost",
     [](const CardFault& fault, const bytes& faulted, const bytes&) {
         return bareSuccess(fault) && startsWith(faulted, DATASTORE_ENUMERATE);
     }},
    {"Gost",
     "a listing of the objects or of an object's attributes whose answer comes back as a bare "
     "9000 shows the token a catalogue without what it lost",
     [](const CardFault& fault, const bytes& faulted, const bytes&) {
         return bareSuccess(fault) &&
                (startsWith(faulted, GOST_LIST_OBJECTS) || startsWith(faulted, GOST_LIST_ATTRIBUTES));
     }},
};

const AcceptedOutcome* acceptedOutcome(const ProviderSequence& run) {
    for (const AcceptedOutcome& accepted : ACCEPTED_OUTCOMES)
        if (run.hit(accepted)) return &accepted;
    return nullptr;
}

// What a failing sequence is taken for: an outcome accepted by design, or a way of leaving the
// model after two faults, by its name; empty for a failure. What no number of faults may leave
// is never accepted, unless a fault whose outcome the family accepts by design led to it: then
// it is named with that outcome, apart from the others.
std::string acceptedAs(const ProviderSequence& run) {
    const AcceptedOutcome* accepted = acceptedOutcome(run);
    if (run.mustNeverBroken())
        return accepted ? std::string(accepted->what) +
                              "; and then left what no number of faults may leave"
                        : std::string();
    if (accepted) return accepted->what;
    if (run.bestEffortStray()) return run.bestEffortStray();
    return "";
}

// Collects the failing seeds of one test and reports them together; those that met an accepted
// outcome are named apart and fail nothing. A seed replayed alone shows its story either way.
class Failures {
public:
    explicit Failures(std::size_t runs) : m_showAccepted(runs == 1) {}

    void add(std::uint32_t seed, const std::string& story, const std::string& accepted) {
        if (!accepted.empty()) {
            if (m_showAccepted) std::printf("%s", story.c_str());
            m_accepted[accepted].push_back(seed);
            return;
        }
        if (m_seeds.size() < STORIES_SHOWN) ADD_FAILURE() << story;
        m_seeds.push_back(seed);
    }
    void report(const char* family, std::size_t runs) const {
        for (const auto& k : m_accepted)
            std::printf("%s: accepted outcome, %zu of %zu sequences, seeds%s: %s\n", family,
                        k.second.size(), runs, seedList(k.second).c_str(), k.first.c_str());
        if (m_seeds.size() <= STORIES_SHOWN) return;
        ADD_FAILURE() << family << ": " << m_seeds.size() << " of " << runs
                      << " sequences failed, seeds" << seedList(m_seeds);
    }

private:
    static std::string seedList(const std::vector<std::uint32_t>& seeds) {
        std::string text;
        for (std::uint32_t s : seeds) text += " " + std::to_string(s);
        return text;
    }

    bool m_showAccepted;
    std::vector<std::uint32_t> m_seeds;
    std::map<std::string, std::vector<std::uint32_t>> m_accepted;
};

void runWithNoFault(const SequenceFamily& family, std::size_t tokens, std::size_t ciShare) {
    const std::vector<std::uint32_t> seeds = testing_support::sequenceSeeds(ciShare);
    Failures failures(seeds.size());
    for (std::uint32_t seed : seeds) {
        ProviderSequence run(family, seed, CardFault{}, tokens);
        const std::string story = run.run();
        if (!story.empty()) failures.add(seed, story, "");
    }
    failures.report(family.card, seeds.size());
}

void runWithOneFault(const SequenceFamily& family, std::size_t tokens, std::size_t ciShare) {
    const std::vector<std::uint32_t> seeds = testing_support::sequenceSeeds(ciShare);
    Failures failures(seeds.size());
    std::size_t met = 0;
    for (std::uint32_t seed : seeds) {
        // The same sequence with no fault tells which commands its operations send; the
        // fault hits one of them.
        ProviderSequence plain(family, seed, CardFault{}, tokens);
        if (!plain.run().empty()) continue;  // the test with no fault reports it
        const std::vector<std::size_t> commands = plain.operationCommands();
        if (commands.empty()) continue;
        std::mt19937 random(seed ^ 0x5EEDFA17u);
        const CardFault fault = testing_support::pickFaultAmong(random, commands, REFUSAL);
        ProviderSequence run(family, seed, fault, tokens);
        const std::string story = run.run();
        if (!story.empty()) failures.add(seed, story, acceptedAs(run));
        if (run.faultMet()) ++met;
    }
    failures.report(family.card, seeds.size());
    std::printf("%s, %zu token(s): %zu sequences, %zu met their fault\n", family.card, tokens,
                seeds.size(), met);
}

// The second fault gets what the calls can give; the first is held to old or new as alone.
void runWithTwoFaults(const SequenceFamily& family, std::size_t tokens, std::size_t ciShare) {
    const std::vector<std::uint32_t> seeds = testing_support::sequenceSeeds(ciShare);
    Failures failures(seeds.size());
    std::size_t met = 0;
    for (std::uint32_t seed : seeds) {
        ProviderSequence plain(family, seed, CardFault{}, tokens);
        if (!plain.run().empty()) continue;  // the test with no fault reports it
        const std::vector<std::size_t> commands = plain.operationCommands();
        std::mt19937 random(seed ^ 0x2FA17u);
        const std::vector<CardFault> faults =
            testing_support::pickFaultsAmong(random, commands, 2, REFUSAL);
        if (faults.size() < 2) continue;
        ProviderSequence run(family, seed, faults, commands, tokens);
        const std::string story = run.run();
        if (!story.empty()) failures.add(seed, story, acceptedAs(run));
        if (run.faultsMet() == 2) ++met;
    }
    failures.report(family.card, seeds.size());
    std::printf("%s, %zu token(s): %zu sequences, %zu met both faults\n", family.card, tokens,
                seeds.size(), met);
}

class ProviderSequences : public ::testing::TestWithParam<SequenceFamily> {};

TEST_P(ProviderSequences, WithNoFaultEveryCallMatchesTheModel) {
    runWithNoFault(GetParam(), 1, CI_SEQUENCES);
}

TEST_P(ProviderSequences, AfterOneFailedCommandEveryContainerAndFileIsOldOrNew) {
    runWithOneFault(GetParam(), 1, CI_SEQUENCES);
}

// Each call catches up on what the other token did to the card, so neither token's copy of
// what it read undoes or hides the other's work.
TEST_P(ProviderSequences, TwoTokensOfOneCardWithNoFaultEveryCallMatchesTheModel) {
    runWithNoFault(GetParam(), 2, CI_TWO_TOKEN_SEQUENCES);
}

TEST_P(ProviderSequences, TwoTokensOfOneCardAfterOneFailedCommandEveryContainerAndFileIsOldOrNew) {
    runWithOneFault(GetParam(), 2, CI_TWO_TOKEN_SEQUENCES);
}

TEST_P(ProviderSequences, AfterTwoFailedCommandsNoFileHoldsAnotherFilesDataNoSuccessIsLost) {
    runWithTwoFaults(GetParam(), 1, CI_TWO_FAULT_SEQUENCES);
}

TEST_P(ProviderSequences, TwoTokensOfOneCardAfterTwoFailedCommandsNoFileHoldsAnotherFilesData) {
    runWithTwoFaults(GetParam(), 2, CI_TWO_FAULT_SEQUENCES);
}

INSTANTIATE_TEST_SUITE_P(ProbedFamilies, ProviderSequences,
                         ::testing::ValuesIn(bridge_testing::sequenceFamilies()),
                         [](const ::testing::TestParamInfo<SequenceFamily>& info) {
                             return std::string(info.param.card);
                         });

}  // namespace
