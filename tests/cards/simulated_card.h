// A card in memory behind the library's transport interface: it has an ATR, routes every
// command to the applet it has selected, logs every exchange and can be told to fail a
// chosen command.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include "cards/command.h"
#include "cards/simulated_applet.h"
#include "libapdu.h"

namespace simcards {

// Stands for a transport that broke down mid-exchange, such as a card pulled from the
// reader. Deliberately no library exception, so it travels as a foreign failure would.
class TransportFailure : public std::runtime_error {
public:
    explicit TransportFailure(std::size_t commandNumber);
    std::size_t commandNumber() const { return m_commandNumber; }

private:
    std::size_t m_commandNumber;
};

struct Exchange {
    libapdu::bytes command;
    // Data followed by SW1 SW2; empty when the exchange threw.
    libapdu::bytes answer;
    bool threw = false;
};

class SimulatedCard : public libapdu::ISender {
public:
    explicit SimulatedCard(libapdu::bytes atr);
    ~SimulatedCard() override;
    SimulatedCard(const SimulatedCard&) = delete;
    SimulatedCard& operator=(const SimulatedCard&) = delete;

    // The applet is reached by a SELECT of its AID.
    SimulatedApplet& addApplet(std::unique_ptr<SimulatedApplet> applet);
    // The card's own command set, in effect whenever no applet is selected: the cards
    // that the library recognises by their ATR answer their commands without a SELECT.
    SimulatedApplet& setNativeApplet(std::unique_ptr<SimulatedApplet> applet);

    // Replaces `answer` with the answer data followed by SW1 SW2.
    void send(const libapdu::bytes& command, libapdu::bytes& answer) override;
    libapdu::bytes atr() override;

    // Commands are numbered from 1 in the order the card receives them, for the card's
    // whole life; clearing the log does not restart the count. The chosen command reaches
    // no applet: it is answered with `sw` alone, or makes `send` throw TransportFailure.
    void failAt(std::size_t commandNumber, libapdu::u16 sw);
    void throwAt(std::size_t commandNumber);
    // The chosen command is carried out by its applet, but the answer is lost on the way
    // back: the host receives `sw` alone (0x9000 for a success without its data).
    void loseAnswerAt(std::size_t commandNumber, libapdu::u16 sw);
    // The same for the first command from now on that `is` picks, so that a test names the
    // command by what it is and keeps its meaning when the order of commands changes. Each
    // call arms one failure; a command numbered by failAt or loseAnswerAt goes first.
    using CommandTest = std::function<bool(const libapdu::bytes&)>;
    void failFirst(CommandTest is, libapdu::u16 sw);
    void loseAnswerOfFirst(CommandTest is, libapdu::u16 sw);
    // The first command from now on that `is` picks makes `send` throw TransportFailure.
    void breakAtFirst(CommandTest is);
    std::size_t commandCount() const { return m_commandCount; }

    const std::vector<Exchange>& log() const { return m_log; }
    void clearLog() { m_log.clear(); }
    // On by default. A card that serves a long run while nobody reads its log turns it off,
    // so that the log does not grow with every exchange.
    void keepLog(bool on) { m_keepLog = on; }

    // The applet that receives the next command other than a SELECT by AID; null when
    // none is selected and the card has no native command set.
    SimulatedApplet* current() const { return m_current; }

    // The first applet of the card (native one included) of the given class, or null;
    // tests reach an applet's settings through it.
    template <class T>
    T* applet() const {
        for (const auto& a : m_applets)
            if (T* typed = dynamic_cast<T*>(a.get())) return typed;
        return dynamic_cast<T*>(m_native.get());
    }

private:
    struct Failure {
        enum Kind { Status, Throw, LostAnswer } kind;
        libapdu::u16 sw;
    };

    struct ArmedFailure {
        CommandTest is;
        Failure failure;
    };

    // The failure that the command of this number meets, if any; it is used up.
    bool takeFailure(std::size_t number, const libapdu::bytes& command, Failure& out);
    Response route(const libapdu::bytes& raw);
    Response selectByAid(const Command& command);

    libapdu::bytes m_atr;
    std::vector<std::unique_ptr<SimulatedApplet>> m_applets;
    std::unique_ptr<SimulatedApplet> m_native;
    SimulatedApplet* m_current = nullptr;
    std::map<std::size_t, Failure> m_failures;
    std::vector<ArmedFailure> m_armed;
    std::size_t m_commandCount = 0;
    std::vector<Exchange> m_log;
    bool m_keepLog = true;
};

// Picks the commands that begin with `prefix`, for failFirst and loseAnswerOfFirst.
SimulatedCard::CommandTest startingWith(libapdu::bytes prefix);

}  // namespace simcards
