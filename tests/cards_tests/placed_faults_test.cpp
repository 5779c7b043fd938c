// Several faults of a seeded sequence, placed among the commands its operations send: a run
// that goes another way after its first fault still meets the later faults at commands of
// operations.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "cards/simulated_card.h"
#include "support/hex.h"
#include "support/operation_sequences.h"

using namespace simcards;
using namespace testing_support;

namespace {

// A card without applets answers every command 6D00; a refused one answers 6A80.
const libapdu::bytes COMMAND = hex("80 30 30 00 00");

libapdu::bytes send(SimulatedCard& card) {
    libapdu::bytes answer;
    card.send(COMMAND, answer);
    return answer;
}

CardFault refusedAt(std::size_t command) {
    CardFault fault;
    fault.kind = FaultKind::Refused;
    fault.command = command;
    fault.sw = 0x6A80;
    return fault;
}

}  // namespace

TEST(PlacedFaults, EachFaultMeetsTheOperationCommandOfItsRank) {
    // The run without faults sent commands 2, 3 and 5 within operations, 1 and 4 outside.
    const std::vector<std::size_t> operationCommands = {2, 3, 5};
    PlacedFaults faults({refusedAt(3), refusedAt(5)}, operationCommands);
    SimulatedCard card(hex("3B 00"));
    bool inOperation = false;
    faults.arm(card, [&] { return inOperation; });

    EXPECT_EQ(send(card), hex("6D 00"));  // 1, outside
    inOperation = true;
    EXPECT_EQ(send(card), hex("6D 00"));  // 2, the first operation command
    EXPECT_EQ(send(card), hex("6A 80"));  // 3, the second: the first fault
    inOperation = false;
    // Once refused, this run checks more than the run without faults did.
    EXPECT_EQ(send(card), hex("6D 00"));  // 4
    EXPECT_EQ(send(card), hex("6D 00"));  // 5
    inOperation = true;
    EXPECT_EQ(send(card), hex("6A 80"));  // 6, the third operation command: the second fault
    EXPECT_EQ(send(card), hex("6D 00"));

    const std::vector<CardFault> met = faults.met();
    ASSERT_EQ(met.size(), 2u);
    EXPECT_EQ(met[0].command, 3u);
    EXPECT_EQ(met[1].command, 6u);
    EXPECT_TRUE(faults.metAmong(6, 7));
    EXPECT_FALSE(faults.metAmong(4, 6));
}

TEST(PlacedFaults, AFaultAtACommandNoOperationSentIsNeverMet) {
    PlacedFaults faults({refusedAt(2), refusedAt(7)}, {2, 3});
    SimulatedCard card(hex("3B 00"));
    faults.arm(card, [] { return true; });
    EXPECT_EQ(send(card), hex("6A 80"));
    EXPECT_EQ(send(card), hex("6D 00"));
    EXPECT_EQ(send(card), hex("6D 00"));
    const std::vector<CardFault> met = faults.met();
    EXPECT_EQ(met[0].command, 1u);
    EXPECT_EQ(met[1].command, 0u);
    EXPECT_EQ(met[1].describe(), "refused with 6a80, not met");
}

TEST(PickFaultsAmong, DistinctCommandsInTheirOrderAndNoMoreThanThereAre) {
    std::mt19937 random(7);
    const std::vector<std::size_t> commands = {17, 4, 9};
    const std::vector<CardFault> all = pickFaultsAmong(random, commands, 5, 0x6A80);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].command, 4u);
    EXPECT_EQ(all[1].command, 9u);
    EXPECT_EQ(all[2].command, 17u);
    for (int round = 0; round < 20; ++round) {
        const std::vector<CardFault> two = pickFaultsAmong(random, commands, 2, 0x6A80);
        ASSERT_EQ(two.size(), 2u);
        EXPECT_LT(two[0].command, two[1].command);
        for (const CardFault& f : two) EXPECT_NE(f.kind, FaultKind::None);
    }
    EXPECT_TRUE(pickFaultsAmong(random, {}, 2, 0x6A80).empty());
}
