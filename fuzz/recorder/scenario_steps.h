// What the scenarios share: the applets their inputs open and the card models they open them
// on, simulated cards made ready, and the steps that many scripts take. Each file of
// scenarios_*.cpp gives the scenarios of a group of families; scenarios() gathers them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "scenarios.h"

namespace recorder {

constexpr u16 KARO = 0x1001, VELT = 0x1002, JAVA = 0x2001, JAVA_MANAGER = 0x2002,
              VUVIZODUV = 0x2101, GOST = 0x2202, MINSA = 0x2204, DATASTORE = 0x2205,
              GOST2 = 0x2206;

inline const libapdu::TTokenType& M_KARO = libapdu::TTokenType::TBrennicKaro;
inline const libapdu::TTokenType& M_VELT16 = libapdu::TTokenType::TBrennicVelt16;
inline const libapdu::TTokenType& M_VELT42 = libapdu::TTokenType::TBrennicVelt42;
inline const libapdu::TTokenType& M_JAVA = libapdu::TTokenType::TBrennicJava10;
inline const libapdu::TTokenType& M_VUVIZODUV = libapdu::TTokenType::TRoziraVUVizoduv;
inline const libapdu::TTokenType& M_QUORVEL = libapdu::TTokenType::TRoziraQuorvel;

// The containers' folder, and the longest block the key operations draw.
extern const libapdu::path CONTAINERS;
constexpr std::size_t LARGEST_BLOCK = 300;

// The family's simulated card as it comes.
CardMaker plain(const char* family);

enum Failure { REFUSED, ANSWER_LOST };
// The card, whose command `at` of the recording (numbered from 1, as --verbose shows them)
// fails: answered with `sw` alone and no effect, or carried out with its answer lost on the
// way back and `sw` alone received.
CardMaker failing(CardMaker ready, std::size_t at, u16 sw, Failure how);
// A failure of the first command that `is` picks, once the fault before it (if any) has met
// its own command; so a scenario names the commands that fail by what they are.
struct Fault {
    simcards::SimulatedCard::CommandTest is;
    u16 sw;
    Failure how;
};
CardMaker failingInTurn(CardMaker ready, std::vector<Fault> faults);

// Reads the file whole, from offset 0.
Script& readWhole(Script& s, const char* op);
// Every query of the common information operations of the family whose operations carry
// the prefix.
Script& informationQueries(Script& s, const std::string& prefix);
// The common container operation, as the provider walks one container: its folder made with
// the family's directory record, the file stored with `data` as a public file of its size and
// read back, the containers listed, the container deleted.
Script& containerWalk(Script& s, const std::string& prefix, u16 container, u16 file,
                      const bytes& data);
// The bridge's login, and its PIN change when a new PIN is given. A refused login ends the
// operation before it asks about a change: write that one with op() and pin() alone.
Script& bridgeLogin(Script& s, const std::string& op, const char* pin,
                    const char* fresh = nullptr);

std::vector<Scenario> vuvizoduvScenarios();
std::vector<Scenario> gostKaroScenarios();
std::vector<Scenario> javaVeltScenarios();
std::vector<Scenario> bridgeScenarios();

}  // namespace recorder
