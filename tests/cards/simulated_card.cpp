#include "cards/simulated_card.h"

#include <string>

#include "cards/response.h"

namespace simcards {

namespace {

// SELECT by DF name, the form in which every family selects its applet. Other SELECT
// forms name files and belong to the selected applet.
bool isSelectByAid(const Command& c) { return c.cla == 0x00 && c.ins == 0xA4 && c.p1 == 0x04; }

}  // namespace

TransportFailure::TransportFailure(std::size_t commandNumber)
    : std::runtime_error("simulated card: transport failed at command " +
                         std::to_string(commandNumber)),
      m_commandNumber(commandNumber) {}

SimulatedCard::SimulatedCard(libapdu::bytes atr) : m_atr(std::move(atr)) {}

SimulatedCard::~SimulatedCard() = default;

SimulatedApplet& SimulatedCard::addApplet(std::unique_ptr<SimulatedApplet> applet) {
    m_applets.push_back(std::move(applet));
    return *m_applets.back();
}

SimulatedApplet& SimulatedCard::setNativeApplet(std::unique_ptr<SimulatedApplet> applet) {
    const bool nativeWasCurrent = m_current == m_native.get();
    m_native = std::move(applet);
    if (nativeWasCurrent) m_current = m_native.get();
    return *m_native;
}

void SimulatedCard::send(const libapdu::bytes& command, libapdu::bytes& answer) {
    const std::size_t number = ++m_commandCount;
    const auto failure = m_failures.find(number);
    if (failure != m_failures.end()) {
        const Failure f = failure->second;
        m_failures.erase(failure);
        if (f.kind == Failure::Throw) {
            if (m_keepLog) m_log.push_back(Exchange{command, {}, true});
            throw TransportFailure(number);
        }
        if (f.kind == Failure::LostAnswer) route(command);
        answer = toAnswer(status(f.sw));
    } else {
        answer = toAnswer(route(command));
    }
    if (m_keepLog) m_log.push_back(Exchange{command, answer, false});
}

libapdu::bytes SimulatedCard::atr() { return m_atr; }

void SimulatedCard::failAt(std::size_t commandNumber, libapdu::u16 sw) {
    m_failures[commandNumber] = Failure{Failure::Status, sw};
}

void SimulatedCard::throwAt(std::size_t commandNumber) {
    m_failures[commandNumber] = Failure{Failure::Throw, 0};
}

void SimulatedCard::loseAnswerAt(std::size_t commandNumber, libapdu::u16 sw) {
    m_failures[commandNumber] = Failure{Failure::LostAnswer, sw};
}

Response SimulatedCard::route(const libapdu::bytes& raw) {
    Command command;
    if (!parseCommand(raw, command)) return status(0x6700);
    if (isSelectByAid(command)) return selectByAid(command);
    if (!m_current) return status(0x6D00);
    return m_current->process(command);
}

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
