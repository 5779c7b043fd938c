/*
 * Routes each command to a handler registered by class and instruction, falling back to
 * class-independent handlers; an instruction with no handler gets a status word instead.
 */
#include "cards/simulated_applet.h"

namespace simcards {

namespace {

libapdu::u16 key(libapdu::u8 cla, libapdu::u8 ins) {
    return static_cast<libapdu::u16>(cla << 8 | ins);
}

}  // namespace

SimulatedApplet::SimulatedApplet(libapdu::bytes aid) : m_aid(std::move(aid)) {}

SimulatedApplet::~SimulatedApplet() = default;

Response SimulatedApplet::select(const Command&) { return ok(); }

// The order matters: an exact class and instruction match wins, then a handler for the instruction
// in any class. Failing both, the answer is 6E00 when the instruction is registered under another
// class, else 6D00.
Response SimulatedApplet::process(const Command& command) {
    const auto exact = m_handlers.find(key(command.cla, command.ins));
    if (exact != m_handlers.end()) return exact->second(command);
    const auto any = m_anyClass.find(command.ins);
    if (any != m_anyClass.end()) return any->second(command);
    for (const auto& entry : m_handlers)
        if ((entry.first & 0xFF) == command.ins) return status(0x6E00);
    return status(0x6D00);
}

void SimulatedApplet::on(libapdu::u8 cla, libapdu::u8 ins, Handler handler) {
    m_handlers[key(cla, ins)] = std::move(handler);
}

void SimulatedApplet::onAnyClass(libapdu::u8 ins, Handler handler) {
    m_anyClass[ins] = std::move(handler);
}

}  // namespace simcards
