// Failures of the simulated DataStore card chosen by what a command is, not by its number.
// Steps are taken in order; each waits for the first command it names after the step before
// it has fired, so "the ENUMERATE after the lost COMMIT" keeps its meaning whatever the
// library sends before them.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "cards/simulated_card.h"
#include "libapdu.h"

namespace datastore_session {

using libapdu::bytes;
using libapdu::u16;
using libapdu::u8;

// Whether a command is the one a step waits for.
using CommandMatch = std::function<bool(const bytes&)>;

namespace commands {

// 80 20 p1 00, Lc, data, 00: the object commands and their data field.
inline bool objectCommand(const bytes& c, u8 p1) {
    return c.size() >= 6 && c[0] == 0x80 && c[1] == 0x20 && c[2] == p1 && c[3] == 0x00 &&
           c.size() == 6u + c[4];
}
inline u16 word(const bytes& c, std::size_t at) { return static_cast<u16>(c[at] << 8 | c[at + 1]); }

// ENUMERATE OBJECTS, from any start handle.
inline CommandMatch enumeration() {
    return [](const bytes& c) { return objectCommand(c, 0x60); };
}
// COMMIT OBJECT as a new object, of any label.
inline CommandMatch commitAsNew() {
    return [](const bytes& c) { return objectCommand(c, 0x50) && c[4] == 4 && c[5] == 0x01; };
}
// COMMIT OBJECT as a new object with this label.
inline CommandMatch commitAsNew(u16 label) {
    return [label](const bytes& c) {
        return objectCommand(c, 0x50) && c[4] == 4 && c[5] == 0x01 && word(c, 7) == label;
    };
}
// DELETE OBJECT of this handle.
inline CommandMatch deleteOf(u16 handle) {
    return [handle](const bytes& c) { return objectCommand(c, 0x20) && c[4] == 2 && word(c, 5) == handle; };
}
// The n-th command (from 1) that the step sees.
inline CommandMatch nth(std::size_t n) {
    auto seen = std::make_shared<std::size_t>(0);
    return [seen, n](const bytes&) { return ++*seen == n; };
}
// Whatever command comes next.
inline CommandMatch anyCommand() {
    return [](const bytes&) { return true; };
}
// DELETE OBJECT of any handle.
inline CommandMatch anyDelete() {
    return [](const bytes& c) { return objectCommand(c, 0x20); };
}

}  // namespace commands

// Steps armed on the card in order: a step's command is looked for only once the step before
// it has fired.
class CardFaults {
public:
    explicit CardFaults(simcards::SimulatedCard& card) : m_card(card) {}

    // The command is carried out and its answer lost: the host receives `sw` alone.
    CardFaults& loseAnswer(CommandMatch match, u16 sw) {
        m_card.loseAnswerOfFirst(inTurn(std::move(match)), sw);
        return *this;
    }
    // The command is answered `sw` and not carried out.
    CardFaults& fail(CommandMatch match, u16 sw) {
        m_card.failFirst(inTurn(std::move(match)), sw);
        return *this;
    }
    // Whether every step has met its command.
    bool fired() const { return m_turns->fired == m_turns->armed; }
    // Steps that have not met their command by now are dropped.
    void clear() {
        m_turns->dropped = true;
        m_turns = std::make_shared<Turns>();
    }

private:
    struct Turns {
        std::size_t armed = 0;
        std::size_t fired = 0;
        // Cleared: no step of these fires any more, though the card still holds them.
        bool dropped = false;
    };

    CommandMatch inTurn(CommandMatch match) {
        const std::shared_ptr<Turns> turns = m_turns;
        const std::size_t place = turns->armed++;
        return [turns, place, match = std::move(match)](const bytes& command) {
            if (turns->dropped || turns->fired != place || !match(command)) return false;
            ++turns->fired;
            return true;
        };
    }

    simcards::SimulatedCard& m_card;
    std::shared_ptr<Turns> m_turns = std::make_shared<Turns>();
};

}  // namespace datastore_session
