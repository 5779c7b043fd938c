#include "support/operation_sequences.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "support/hex.h"

namespace testing_support {

namespace {

// A number from the environment; false when the variable is unset or not a number.
bool numberFromEnvironment(const char* name, unsigned long& out) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return false;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (*end != '\0') return false;
    out = value;
    return true;
}

std::string hex16(libapdu::u16 value) {
    std::ostringstream out;
    out << std::hex << value;
    return out.str();
}

// Exchanges on either side of the fault that a failing seed shows.
constexpr std::size_t AROUND = 6;

}  // namespace

std::vector<std::uint32_t> sequenceSeeds(std::size_t ciShare, std::uint32_t firstSeed) {
    unsigned long value = 0;
    if (numberFromEnvironment("LIBAPDU_SEED", value)) return {static_cast<std::uint32_t>(value)};
    std::size_t count = ciShare;
    if (numberFromEnvironment("LIBAPDU_SEQUENCES", value)) count = value;
    std::vector<std::uint32_t> seeds(count);
    for (std::size_t i = 0; i < count; ++i) seeds[i] = firstSeed + static_cast<std::uint32_t>(i);
    return seeds;
}

std::string CardFault::describe() const {
    const std::string at = " at command " + std::to_string(command);
    switch (kind) {
    case FaultKind::None:
        return "no fault";
    case FaultKind::Refused:
        return "refused with " + hex16(sw) + at;
    case FaultKind::AnswerLost:
        return "carried out, answer lost as " + hex16(sw) + at;
    case FaultKind::BrokenTransport:
        return "transport broken" + at;
    }
    return "?";
}

CardFault pickFaultAmong(std::mt19937& random, const std::vector<std::size_t>& commands,
                         libapdu::u16 refusal) {
    CardFault fault;
    if (commands.empty()) return fault;
    fault.command = commands[std::uniform_int_distribution<std::size_t>(0, commands.size() - 1)(random)];
    switch (std::uniform_int_distribution<int>(0, 2)(random)) {
    case 0:
        fault.kind = FaultKind::Refused;
        fault.sw = refusal;
        break;
    case 1:
        fault.kind = FaultKind::AnswerLost;
        fault.sw = std::uniform_int_distribution<int>(0, 1)(random) == 0 ? 0x9000 : refusal;
        break;
    default:
        fault.kind = FaultKind::BrokenTransport;
        break;
    }
    return fault;
}

void arm(simcards::SimulatedCard& card, const CardFault& fault) {
    switch (fault.kind) {
    case FaultKind::None:
        break;
    case FaultKind::Refused:
        card.failAt(fault.command, fault.sw);
        break;
    case FaultKind::AnswerLost:
        card.loseAnswerAt(fault.command, fault.sw);
        break;
    case FaultKind::BrokenTransport:
        card.throwAt(fault.command);
        break;
    }
}

SequenceStory::SequenceStory(std::string configuration, std::uint32_t seed)
    : m_configuration(std::move(configuration)), m_seed(seed) {}

void SequenceStory::step(const std::string& what) { m_steps.push_back(what); }

void SequenceStory::outcome(const std::string& what) {
    if (!m_steps.empty()) m_steps.back() += " -> " + what;
}

std::string SequenceStory::text(const simcards::SimulatedCard& card) const {
    std::ostringstream out;
    out << m_configuration << ", seed " << m_seed << " (rerun alone with LIBAPDU_SEED=" << m_seed
        << "), " << m_fault.describe() << "\n";
    for (std::size_t i = 0; i < m_steps.size(); ++i) out << "  " << i + 1 << ". " << m_steps[i] << "\n";

    const auto& log = card.log();
    const std::size_t centre = m_fault.kind == FaultKind::None ? log.size() : m_fault.command;
    const std::size_t first = centre > AROUND ? centre - AROUND : 1;
    const std::size_t last = std::min(log.size(), centre + AROUND);
    out << "  commands " << first << " to " << last << ":\n";
    for (std::size_t n = first; n <= last; ++n) {
        const simcards::Exchange& e = log[n - 1];
        out << (n == m_fault.command ? "  >" : "   ") << n << ": " << toHex(e.command) << " -> "
            << (e.threw ? std::string("(transport broken)") : toHex(e.answer)) << "\n";
    }
    return out.str();
}

}  // namespace testing_support
