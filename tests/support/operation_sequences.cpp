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
    // A campaign that goes on where an earlier one stopped starts past the seeds it ran.
    if (numberFromEnvironment("LIBAPDU_FIRST_SEED", value))
        firstSeed = static_cast<std::uint32_t>(value);
    std::vector<std::uint32_t> seeds(count);
    for (std::size_t i = 0; i < count; ++i) seeds[i] = firstSeed + static_cast<std::uint32_t>(i);
    return seeds;
}

std::string CardFault::describe() const {
    const std::string at = command == 0 ? ", not met" : " at command " + std::to_string(command);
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

namespace {

// A fault of a random kind at `command`.
CardFault faultAt(std::mt19937& random, std::size_t command, libapdu::u16 refusal) {
    CardFault fault;
    fault.command = command;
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

std::size_t pickIndex(std::mt19937& random, std::size_t size) {
    return std::uniform_int_distribution<std::size_t>(0, size - 1)(random);
}

}  // namespace

CardFault pickFaultAmong(std::mt19937& random, const std::vector<std::size_t>& commands,
                         libapdu::u16 refusal) {
    if (commands.empty()) return CardFault();
    const std::size_t command = commands[pickIndex(random, commands.size())];
    return faultAt(random, command, refusal);
}

std::vector<CardFault> pickFaultsAmong(std::mt19937& random,
                                       const std::vector<std::size_t>& commands, std::size_t count,
                                       libapdu::u16 refusal) {
    std::vector<std::size_t> left = commands;
    std::vector<std::size_t> chosen;
    while (chosen.size() < count && !left.empty()) {
        const std::size_t i = pickIndex(random, left.size());
        chosen.push_back(left[i]);
        left.erase(left.begin() + static_cast<std::ptrdiff_t>(i));
    }
    std::sort(chosen.begin(), chosen.end());
    std::vector<CardFault> faults;
    for (std::size_t command : chosen) faults.push_back(faultAt(random, command, refusal));
    return faults;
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

struct PlacedFaults::State {
    // Each fault's command: the number of the one it met in this run, 0 until then.
    std::vector<CardFault> faults;
    // Each fault's rank among the operation commands, from 1; 0 for a fault placed nowhere.
    std::vector<std::size_t> places;
    // The command going out, whether an operation sends it, and the operation commands so far.
    std::size_t number = 0;
    bool inOperation = false;
    std::size_t rank = 0;

    // Every armed fault looks at every command until it fires, the first one armed at least;
    // a command is ranked once, whichever looks first.
    void sees(std::size_t commandNumber, const std::function<bool()>& isOperation) {
        if (commandNumber == number) return;
        number = commandNumber;
        inOperation = isOperation();
        if (inOperation) ++rank;
    }
};

PlacedFaults::PlacedFaults(std::vector<CardFault> faults,
                           const std::vector<std::size_t>& operationCommands)
    : m_state(std::make_shared<State>()) {
    const auto begin = operationCommands.begin();
    const auto end = operationCommands.end();
    for (CardFault& fault : faults) {
        const auto at = std::find(begin, end, fault.command);
        m_state->places.push_back(at == end ? 0 : static_cast<std::size_t>(at - begin) + 1);
        fault.command = 0;
    }
    m_state->faults = std::move(faults);
}

void PlacedFaults::arm(simcards::SimulatedCard& card, std::function<bool()> inOperation) {
    const std::shared_ptr<State> state = m_state;
    for (std::size_t i = 0; i < state->faults.size(); ++i) {
        if (state->places[i] == 0) continue;
        simcards::SimulatedCard::CommandTest meets = [state, i, &card,
                                                      inOperation](const libapdu::bytes&) {
            state->sees(card.commandCount(), inOperation);
            if (!state->inOperation || state->rank != state->places[i]) return false;
            state->faults[i].command = state->number;
            return true;
        };
        const CardFault& fault = state->faults[i];
        switch (fault.kind) {
        case FaultKind::None:
            break;
        case FaultKind::Refused:
            card.failFirst(std::move(meets), fault.sw);
            break;
        case FaultKind::AnswerLost:
            card.loseAnswerOfFirst(std::move(meets), fault.sw);
            break;
        case FaultKind::BrokenTransport:
            card.breakAtFirst(std::move(meets));
            break;
        }
    }
}

std::vector<CardFault> PlacedFaults::met() const { return m_state->faults; }

bool PlacedFaults::metAmong(std::size_t first, std::size_t end) const {
    return std::any_of(m_state->faults.begin(), m_state->faults.end(), [&](const CardFault& f) {
        return f.command != 0 && f.command >= first && f.command < end;
    });
}

std::string CallOutcome::text() const {
    if (ok()) return "ok";
    return broken ? "transport broken" : "raised " + hex16(static_cast<libapdu::u16>(code));
}

CallOutcome runCall(const simcards::SimulatedCard& card, const PlacedFaults& faults, bool& inCall,
                    std::vector<std::size_t>& commands, const std::function<void()>& body) {
    CallOutcome o;
    o.first = card.commandCount() + 1;
    inCall = true;
    try {
        body();
    } catch (const libapdu::IException& e) {
        o.code = e.code();
    } catch (const simcards::TransportFailure&) {
        o.broken = true;
    }
    inCall = false;
    o.end = card.commandCount() + 1;
    for (std::size_t n = o.first; n < o.end; ++n) commands.push_back(n);
    o.faultMet = faults.metAmong(o.first, o.end);
    return o;
}

SequenceStory::SequenceStory(std::string configuration, std::uint32_t seed)
    : m_configuration(std::move(configuration)), m_seed(seed) {}

void SequenceStory::step(const std::string& what) { m_steps.push_back(what); }

void SequenceStory::outcome(const std::string& what) {
    if (!m_steps.empty()) m_steps.back() += " -> " + what;
}

std::string SequenceStory::text(const simcards::SimulatedCard& card, std::size_t upTo) const {
    std::ostringstream out;
    out << m_configuration << ", seed " << m_seed << " (rerun alone with LIBAPDU_SEED=" << m_seed
        << "), ";
    std::vector<std::size_t> centres;
    std::string faults;
    for (const CardFault& fault : m_faults) {
        if (fault.kind == FaultKind::None) continue;
        faults += (faults.empty() ? "" : "; ") + fault.describe();
        if (fault.command != 0) centres.push_back(fault.command);
    }
    out << (faults.empty() ? "no fault" : faults) << "\n";
    for (std::size_t i = 0; i < m_steps.size(); ++i) out << "  " << i + 1 << ". " << m_steps[i] << "\n";

    const auto& log = card.log();
    if (centres.empty()) centres.push_back(upTo != 0 && upTo <= log.size() ? upTo : log.size());
    std::sort(centres.begin(), centres.end());
    std::size_t shownUpTo = 0;
    for (std::size_t centre : centres) {
        const std::size_t first = std::max(centre > AROUND ? centre - AROUND : 1, shownUpTo + 1);
        const std::size_t last = std::min(log.size(), centre + AROUND);
        if (first > last) continue;
        out << "  commands " << first << " to " << last << ":\n";
        for (std::size_t n = first; n <= last; ++n) {
            const simcards::Exchange& e = log[n - 1];
            const bool faulty =
                !faults.empty() && std::find(centres.begin(), centres.end(), n) != centres.end();
            out << (faulty ? "  >" : "   ") << n << ": " << toHex(e.command) << " -> "
                << (e.threw ? std::string("(transport broken)") : toHex(e.answer)) << "\n";
        }
        shownUpTo = last;
    }
    return out.str();
}

}  // namespace testing_support
