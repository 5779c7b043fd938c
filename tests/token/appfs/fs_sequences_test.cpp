// Seeded random sequences of file-system calls on the card of every family with a file system,
// made straight on the file-system facets of two tokens that share the card, as two of the
// provider's handles do: select, create (files and folders), write, read, list, info and remove,
// not always with a select before, in a small tree below the provider's container root whose
// few names make creates meet names already taken and removes meet names already gone. A token
// that finds the other had the card since its own last call forgets it first, as the bridge has
// it do. Each seed runs once with no fault and once with one failed command (refused with a
// status, carried out with its answer lost, or a broken transport) at a random one of the
// commands its calls send, picked from the same seed's run without a fault.
//
// A plain model holds the tree and, for each token, where its last successful select stands and
// whether the token still knows it. A call succeeds only there: a create inside that folder (or,
// with a file selected, in the folder that holds it, unless refused), a list of that folder's
// children, a read, write or info of that file, a remove of that object (a folder with what it
// holds, where the family does not refuse it). The selection is unknown after the card was
// forgotten, after a select that failed otherwise than "not found" (6A82), and after a Velt
// create or remove, whose marker moves the card: calls are then refused with nothing sent until
// a select succeeds, except on Vuvizoduv, where a call selects the last successful path again
// and acts there. After a remove that succeeded the families stand in different places, so a
// select comes next. After any other failed call, a refusal is acceptable until a select
// succeeds, and so is any refusal by a token whose call met the fault, until it forgets the
// card. Otherwise a call that the model holds valid must succeed. A failed change is sometimes
// tried again at once.
//
// Between the file-system calls the tokens' other facets work on the same card, each selecting
// objects of its own: the PIN facet selects the user PIN, logs in with it (with a select of its
// own, or on the one it made before) and logs out; the information facet tells the FIPS mode,
// the serial number and the free memory; the label facet reads and writes the label. Now and
// then a token makes way for a new one, whose first such question reads what the token keeps
// (the FIPS flag, the PIN paths, the login type). None of these moves a token's selection in
// the model: a valid file-system call at its selection must still succeed afterwards, and act
// there. The model also holds the card's login: in after a login, out after a logout and, on
// the families whose start-up ends it, after a new token; unsure after a login or logout that
// met the fault. While the card is not held logged in, it may refuse creates, writes, removes
// and label writes. Their answers must agree with the model: the user PIN's tries are full (or
// one short after a login that met the fault) and its verified state is the login's, the FIPS
// mode and serial number stay as first told, and the label reads as last written. A call of
// these facets must succeed unless the fault met it or an earlier call of the token's facets
// (whose lost answer may stay with them), or the family does not offer it (0xFACE); such a
// token logs in only once a new one has taken its place.
//
// A new token reads the whole tree (listing and content) after every failed change and every
// change that met the fault (the object the call named may be old or new, everything else must
// be as the model holds it), after any other failed call and any call of the other facets that
// met the fault once the other token takes its turn, and at the end; it reads the label too.
// It moves the card, so both tokens forget it afterwards, and A logs in again: the user PIN
// must show its tries full before (one short allowed as above) and after the login.
//
// CI runs a few seeds per family and mode; LIBAPDU_SEQUENCES sets how many, LIBAPDU_FIRST_SEED
// the first, and LIBAPDU_SEED=n replays seed n alone. A failing seed prints its steps, what a new
// token reads against the model, and the card's commands around the fault (or around the last
// call before the failure).
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "fs_sequence.h"

using fs_testing::SequenceFamily;
using fs_testing::SequenceResult;
using testing_support::CardFault;

namespace {

constexpr std::size_t CI_SEEDS = 20;
// Failing seeds whose whole story a test prints; the others are named.
constexpr std::size_t STORIES_SHOWN = 3;
// A refusal that means nothing in particular to any family; it is no "not found".
constexpr libapdu::u16 REFUSAL = 0x6581;

const SequenceFamily FAMILIES[] = {
    // card, applet, user PIN; name; layout; selects again; change moves the card; folders in
    // memory; fill of a new file; inner folders outlive their folder; opening ends the login;
    // keeps a label (the simulated DataStore card answers no label command)
    {{"DataStore", 0x2205, "1234"}, "DataStore", 0, false, false, false, 0x00, false, false,
     false},
    {{"DataStore", 0x2205, "1234"}, "DataStoreTable", 2, false, false, false, 0x00, false, false,
     false},
    {{"Gost", 0x2202, "123456"}, "Gost", 0, false, false, true, 0x00},
    {{"Gost2", 0x2206, "123456"}, "Gost2", 0, false, false, false, 0x00},
    {{"Java", 0x2001, "1234"}, "Java", 0, false, false, false, 0x00, false, true},
    {{"Minsa", 0x2204, "1234"}, "Minsa", 0, false, false, false, 0x00, false, true},
    // The start-up selects the master file, which ends the card's session.
    {{"Velt16", 0x1002, "1234"}, "Velt16", 0, false, true, false, 0x00, false, true},
    {{"Velt42", 0x1002, "1234"}, "Velt42", 0, false, true, false, 0x00, false, true},
    {{"Karo", 0x1001, "1234"}, "Karo", 0, false, false, false, 0x00},
    {{"Vuvizoduv", 0x2101, "1234"}, "Vuvizoduv", 0, true, false, false, 0x00, true, true},
};

class FsSequences : public ::testing::TestWithParam<SequenceFamily> {
protected:
    void judge(const std::string& mode, std::uint32_t seed, const SequenceResult& result) {
        ++m_runs;
        if (result.failure.empty()) return;
        if (result.accepted) {
            if (testing_support::sequenceSeeds(CI_SEEDS).size() == 1)
                std::printf("%s: %s\n", mode.c_str(), result.failure.c_str());
            m_accepted[result.accepted] += " " + std::to_string(seed);
            return;
        }
        m_failedSeeds += (m_failedSeeds.empty() ? "" : " ") + std::to_string(seed);
        if (m_failed++ < STORIES_SHOWN) ADD_FAILURE() << mode << ": " << result.failure;
    }

    void summarise(const std::string& mode) {
        for (const auto& a : m_accepted)
            std::printf("%s, %s: accepted outcome, seeds%s: %s\n", GetParam().name, mode.c_str(),
                        a.second.c_str(), a.first.c_str());
        EXPECT_EQ(m_failed, 0u) << GetParam().name << ", " << mode << ": " << m_failed << " of "
                                << m_runs << " sequences left the model; seeds " << m_failedSeeds;
    }

private:
    std::size_t m_runs = 0;
    std::size_t m_failed = 0;
    std::string m_failedSeeds;
    std::map<std::string, std::string> m_accepted;
};

INSTANTIATE_TEST_SUITE_P(Families, FsSequences, ::testing::ValuesIn(FAMILIES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

TEST_P(FsSequences, WithoutAFault) {
    for (std::uint32_t seed : testing_support::sequenceSeeds(CI_SEEDS))
        judge("no fault", seed, fs_testing::runFsSequence(GetParam(), seed));
    summarise("no fault");
}

// The fault is picked among the commands that the same seed's calls sent without one.
TEST_P(FsSequences, WithOneFault) {
    for (std::uint32_t seed : testing_support::sequenceSeeds(CI_SEEDS)) {
        const SequenceResult dry = fs_testing::runFsSequence(GetParam(), seed);
        std::mt19937 faultRandom(seed ^ 0x5EEDu);
        const CardFault fault =
            testing_support::pickFaultAmong(faultRandom, dry.operationCommands, REFUSAL);
        judge("one fault", seed,
              fs_testing::runFsSequence(GetParam(), seed, fault, dry.operationCommands));
    }
    summarise("one fault");
}
