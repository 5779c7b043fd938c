#include "cards/applet_java.h"

namespace simcards {

JavaApplet::JavaApplet() : SimulatedApplet({0xA0, 0x00, 0x00, 0x03, 0x12, 0x02, 0x02}) {}

void JavaApplet::refuseSelectWithoutLe(libapdu::u16 sw, int times) {
    m_refusalSw = sw;
    m_refusalsLeft = times;
}

Response JavaApplet::select(const Command& command) {
    if (!command.hasLe && m_refusalsLeft > 0) {
        --m_refusalsLeft;
        return status(m_refusalSw);
    }
    return SimulatedApplet::select(command);
}

Response JavaApplet::process(const Command& command) {
    return m_sm.process(command,
                        [this](const Command& plain) { return SimulatedApplet::process(plain); });
}

}  // namespace simcards
