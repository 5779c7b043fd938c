#include "cards/applet_minsa.h"

namespace simcards {

MinsaApplet::MinsaApplet() : SimulatedApplet({0xA0, 0x00, 0x00, 0x04, 0x48, 0x00, 0x04, 0x01}) {}

Response MinsaApplet::process(const Command& command) {
    return m_sm.process(command,
                        [this](const Command& plain) { return SimulatedApplet::process(plain); });
}

}  // namespace simcards
