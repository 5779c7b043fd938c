// A storeFile of a file the container does not hold, whose create or write then fails, on the
// card of every family the bridge probes: the call takes back the file it made, so that neither
// the same token nor a new one finds a file that holds neither the old state nor the new.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>

#include "APDUTokenModule.h"
#include "card_tokens.h"
#include "cards/card_factory.h"
#include "support/hex.h"
#include "support/raised.h"

namespace {

using bridge_testing::openProbedToken;
using bridge_testing::ProbedFamily;
using BRNC::APDUSupport::CAPDUTokenModule;
using libapdu::bytes;
using simcards::SimulatedCard;
using testing_support::raised;
using testing_support::toHex;

const char* const CONTAINER = "c01";
const int KEPT_FILE = 0xF001;
const int NEW_FILE = 0xF003;
// A refusal that means nothing in particular to any family: it is no "file not found".
const libapdu::u16 REFUSAL = 0x6581;

// Bytes that no command carries unless it carries this data.
bytes pattern(std::size_t length, libapdu::u8 start) {
    bytes out(length);
    for (std::size_t i = 0; i < length; ++i)
        out[i] = static_cast<libapdu::u8>(start + 7 * i + (i >> 8));
    return out;
}

// The command that carries the first bytes of `data`: the write of its first piece.
SimulatedCard::CommandTest carryingStartOf(const bytes& data) {
    const bytes start(data.begin(), data.begin() + 16);
    return [start](const bytes& command) {
        return std::search(command.begin(), command.end(), start.begin(), start.end()) !=
               command.end();
    };
}

struct WriteFault {
    const char* name;
    std::function<void(SimulatedCard&, SimulatedCard::CommandTest)> arm;
};

const WriteFault WRITE_FAULTS[] = {
    {"refused",
     [](SimulatedCard& card, SimulatedCard::CommandTest is) { card.failFirst(is, REFUSAL); }},
    {"carried out, answer lost",
     [](SimulatedCard& card, SimulatedCard::CommandTest is) {
         card.loseAnswerOfFirst(is, REFUSAL);
     }},
    {"transport broken",
     [](SimulatedCard& card, SimulatedCard::CommandTest is) { card.breakAtFirst(is); }},
};

// Whether the call ended in any failure: a card error or a broken transport.
template <typename Call>
bool fails(Call&& call) {
    try {
        call();
    } catch (const libapdu::IException&) {
        return true;
    } catch (const simcards::TransportFailure&) {
        return true;
    }
    return false;
}

long long enter(CAPDUTokenModule& module, long long key, SimulatedCard& card,
                const ProbedFamily& family) {
    module.RegisterToken(key, sh_ptr<libapdu::IToken>(openProbedToken(card).release()));
    module.LoginTo(key, family.userPin);
    return key;
}

bytes readWhole(CAPDUTokenModule& module, long long key, int file) {
    bytes content(static_cast<std::size_t>(module.GetFileSize(key, file)), 0);
    module.ReadFile(key, file, 0, content);
    return content;
}

// `data` as a new container file of `size` bytes holds it.
bytes filled(bytes data, std::size_t size) {
    data.resize(size, 0);
    return data;
}

// A first token on the card, in a new container that holds one file of `kept`.
long long withKeptFile(CAPDUTokenModule& module, SimulatedCard& card, const ProbedFamily& family,
                       bytes kept) {
    const long long first = enter(module, 1, card, family);
    module.OpenDir(first, CONTAINER, 1);
    module.StoreFile(first, KEPT_FILE, kept, 0);
    return first;
}

class StoreFailure : public ::testing::TestWithParam<ProbedFamily> {};

TEST_P(StoreFailure, AFailedWriteOfAFileTheCallMadeLeavesNoFile) {
    const ProbedFamily& family = GetParam();
    const bytes kept = pattern(20, 0x11);
    const bytes data = pattern(361, 0xA7);
    for (const WriteFault& fault : WRITE_FAULTS) {
        SCOPED_TRACE(fault.name);
        std::unique_ptr<SimulatedCard> card = simcards::makeCard(family.card);
        CAPDUTokenModule module;
        const long long first = withKeptFile(module, *card, family, kept);

        fault.arm(*card, carryingStartOf(data));
        bytes stored = data;
        const std::size_t before = card->log().size();
        EXPECT_TRUE(fails([&] { module.StoreFile(first, NEW_FILE, stored, 0); }));
        // The write began, so the create before it was confirmed, and it met the fault.
        const auto& log = card->log();
        const auto written = std::find_if(
            log.begin() + static_cast<std::ptrdiff_t>(before), log.end(),
            [&](const simcards::Exchange& e) { return carryingStartOf(data)(e.command); });
        ASSERT_NE(written, log.end());
        EXPECT_TRUE(written->threw || written->answer == bytes({0x65, 0x81}));

        // The same token goes on and finds no file.
        EXPECT_EQ(raised([&] { module.GetFileSize(first, NEW_FILE); }), 0x6A82);
        module.DestroyToken(first);

        // Nor does a new token, which finds the container as it was and can store the file.
        const long long second = enter(module, 2, *card, family);
        module.OpenDir(second, CONTAINER, 0);
        EXPECT_EQ(raised([&] { module.GetFileSize(second, NEW_FILE); }), 0x6A82);
        EXPECT_EQ(toHex(readWhole(module, second, KEPT_FILE)), toHex(filled(kept, 64)));
        module.StoreFile(second, NEW_FILE, stored, 0);
        EXPECT_EQ(toHex(readWhole(module, second, NEW_FILE)), toHex(filled(data, 2048)));
    }
}

// The first bytes of the command by which the family's card makes a new file's object. Where a
// file is made in several steps, the one whose answer names the made object (DataStore's
// COMMIT OBJECT as new, with its label; Gost's NEW OBJECT), or the step in which the card makes
// the file (Gost2's third, with the name and access word).
bytes fileMakingCommand(const std::string& family) {
    static const std::map<std::string, bytes> commands = {
        {"DataStore", {0x80, 0x20, 0x50, 0x00, 0x04, 0x01}},
        {"Velt16", {0x00, 0xE0, 0x00, 0x00}},
        {"Velt42", {0x00, 0xE0, 0x00, 0x00}},
        {"Java", {0x80, 0x16, 0x01, 0x00}},
        {"Minsa", {0x80, 0x09, 0x01, 0x00}},
        {"Vuvizoduv", {0x00, 0xE0, 0x01, 0x00}},
        {"Gost", {0x80, 0x12, 0x20, 0x00}},
        {"Gost2", {0x80, 0x4C, 0x30, 0x01}},
    };
    return commands.at(family);
}

// A store of a new file whose file-making command fails: refused, carried out with its answer
// lost, or with the transport broken. A store that raises takes back whatever the card made, so
// that no token finds a file that the provider never stored; one that found its object all the
// same (DataStore asks the card for an object whose handle it did not hear) stores it whole.
TEST_P(StoreFailure, AFailedCreateOfTheFileLeavesNoFile) {
    const ProbedFamily& family = GetParam();
    const bytes kept = pattern(20, 0x11);
    const bytes data = pattern(361, 0xA7);
    const SimulatedCard::CommandTest makesTheFile =
        simcards::startingWith(fileMakingCommand(family.card));
    for (const WriteFault& fault : WRITE_FAULTS) {
        SCOPED_TRACE(fault.name);
        std::unique_ptr<SimulatedCard> card = simcards::makeCard(family.card);
        CAPDUTokenModule module;
        const long long first = withKeptFile(module, *card, family, kept);

        fault.arm(*card, makesTheFile);
        bytes stored = data;
        const std::size_t before = card->log().size();
        const bool failed = fails([&] { module.StoreFile(first, NEW_FILE, stored, 0); });
        const auto& log = card->log();
        ASSERT_TRUE(std::any_of(log.begin() + static_cast<std::ptrdiff_t>(before), log.end(),
                                [&](const simcards::Exchange& e) { return makesTheFile(e.command); }));

        const auto expectStoredOrAbsent = [&](long long key) {
            if (failed)
                EXPECT_EQ(raised([&] { module.GetFileSize(key, NEW_FILE); }), 0x6A82);
            else
                EXPECT_EQ(toHex(readWhole(module, key, NEW_FILE)), toHex(filled(data, 2048)));
        };
        expectStoredOrAbsent(first);
        module.DestroyToken(first);
        const long long second = enter(module, 2, *card, family);
        module.OpenDir(second, CONTAINER, 0);
        expectStoredOrAbsent(second);
        EXPECT_EQ(toHex(readWhole(module, second, KEPT_FILE)), toHex(filled(kept, 64)));
        if (!failed) continue;
        module.StoreFile(second, NEW_FILE, stored, 0);
        EXPECT_EQ(toHex(readWhole(module, second, NEW_FILE)), toHex(filled(data, 2048)));
    }
}

INSTANTIATE_TEST_SUITE_P(ProbedFamilies, StoreFailure,
                         ::testing::ValuesIn(bridge_testing::probedFamilies()),
                         [](const ::testing::TestParamInfo<ProbedFamily>& info) {
                             return std::string(info.param.card);
                         });

}  // namespace
