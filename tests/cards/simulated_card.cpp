/*
 * Implements the in-memory card that the library's transport talks to. Each `send` numbers the
 * command, looks for a failure set up for it, and otherwise parses the bytes and routes them
 * either to a SELECT by AID or to the applet `m_current` points at. It then writes the data and
 * status back and logs the exchange. `m_current` always points into `m_applets` or `m_native`,
 * both owned by the card. A SELECT by AID resets it to the native applet before it searches.
 */
#include "cards/simulated_card.h"

#include <algorithm>
#include <string>

#include "cards/response.h"

namespace simcards {

namespace {

// SELECT by DF name, the form in which every family selects its applet. Other SELECT
// forms name files and belong to the selected applet.
bool isSelectByAid(const Command& c) { return c.cla == 0x00 && c.ins == 0xA4 && c.p1 == 0x04; }

}  // namespace

// The message carries the command number, so a test that catches the exception can tell which
// `send` broke.
TransportFailure::TransportFailure(std::size_t commandNumber)
    : std::runtime_error("simulated card: transport failed at command " +
                         std::to_string(commandNumber)),
      m_commandNumber(commandNumber) {}

SimulatedCard::SimulatedCard(libapdu::bytes atr) : m_atr(std::move(atr)) {}

SimulatedCard::~SimulatedCard() = default;

// The reference stays valid for the card's life: the vector owns the applet through `unique_ptr`,
// and growth moves only the pointers.
SimulatedApplet& SimulatedCard::addApplet(std::unique_ptr<SimulatedApplet> applet) {
    m_applets.push_back(std::move(applet));
    return *m_applets.back();
}

// On a fresh card both pointers are null, so `nativeWasCurrent` is true and the new native applet
// becomes current at once; that is how native commands work without a SELECT. The pointer is
// updated because the old native applet is destroyed here.
SimulatedApplet& SimulatedCard::setNativeApplet(std::unique_ptr<SimulatedApplet> applet) {
    const bool nativeWasCurrent = m_current == m_native.get();
    m_native = std::move(applet);
    if (nativeWasCurrent) m_current = m_native.get();
    return *m_native;
}

// The count rises before the failure check, so a thrown command still uses a number: after
// `throwAt(3)` the third `send` throws and the next is number 4.
void SimulatedCard::send(const libapdu::bytes& command, libapdu::bytes& answer) {
    const std::size_t number = ++m_commandCount;
    Failure f{};
    if (takeFailure(number, command, f)) {
        if (f.kind == Failure::Throw) {
            if (m_keepLog) m_log.push_back(Exchange{command, {}, true});
            throw TransportFailure(number);
        }
        // A lost answer still runs the applet, so its state changes, but its response is dropped;
        // a plain `Status` failure never reaches `route`.
        if (f.kind == Failure::LostAnswer) route(command);
        answer = toAnswer(status(f.sw));
    } else {
        answer = toAnswer(route(command));
    }
    if (m_keepLog) m_log.push_back(Exchange{command, answer, false});
}

libapdu::bytes SimulatedCard::atr() { return m_atr; }

// Assigning into the map means a later call for the same number replaces the earlier failure.
void SimulatedCard::failAt(std::size_t commandNumber, libapdu::u16 sw) {
    m_failures[commandNumber] = Failure{Failure::Status, sw};
}

void SimulatedCard::throwAt(std::size_t commandNumber) {
    m_failures[commandNumber] = Failure{Failure::Throw, 0};
}

void SimulatedCard::loseAnswerAt(std::size_t commandNumber, libapdu::u16 sw) {
    m_failures[commandNumber] = Failure{Failure::LostAnswer, sw};
}

// Armed failures are kept in the order they were armed; `takeFailure` checks them in that order,
// so when two match one command the earlier one fires.
void SimulatedCard::failFirst(CommandTest is, libapdu::u16 sw) {
    m_armed.push_back(ArmedFailure{std::move(is), Failure{Failure::Status, sw}});
}

void SimulatedCard::loseAnswerOfFirst(CommandTest is, libapdu::u16 sw) {
    m_armed.push_back(ArmedFailure{std::move(is), Failure{Failure::LostAnswer, sw}});
}

void SimulatedCard::breakAtFirst(CommandTest is) {
    m_armed.push_back(ArmedFailure{std::move(is), Failure{Failure::Throw, 0}});
}

// At most one failure is taken per command: a numbered one wins, and a matching armed failure
// stays armed for a later command.
bool SimulatedCard::takeFailure(std::size_t number, const libapdu::bytes& command, Failure& out) {
    const auto numbered = m_failures.find(number);
    if (numbered != m_failures.end()) {
        out = numbered->second;
        m_failures.erase(numbered);
        return true;
    }
    for (auto armed = m_armed.begin(); armed != m_armed.end(); ++armed) {
        if (!armed->is(command)) continue;
        out = armed->failure;
        m_armed.erase(armed);
        return true;
    }
    return false;
}

// An empty prefix picks every command.
SimulatedCard::CommandTest startingWith(libapdu::bytes prefix) {
    return [prefix = std::move(prefix)](const libapdu::bytes& command) {
        return command.size() >= prefix.size() &&
               std::equal(prefix.begin(), prefix.end(), command.begin());
    };
}

Response SimulatedCard::route(const libapdu::bytes& raw) {
    Command command;
    // A command that does not parse gets 67 00 before any SELECT or applet sees it.
    if (!parseCommand(raw, command)) return status(0x6700);
    if (isSelectByAid(command)) return selectByAid(command);
    if (!m_current) return status(0x6D00);
    return m_current->process(command);
}

// An unknown AID leaves the native applet current (or none) and answers 6A 82; the AID must equal
// the SELECT data exactly, and the first matching applet wins. A failed applet SELECT also leaves
// the native applet current.
Response SimulatedCard::selectByAid(const Command& command) {
    // Whatever the outcome, the previous selection ends here.
    m_current = m_native.get();
    for (const auto& applet : m_applets) {
        if (applet->aid() != command.data) continue;
        const Response r = applet->select(command);
        if (isSuccess(r.sw)) m_current = applet.get();
        return r;
    }
    return status(0x6A82);
}

}  // namespace simcards
