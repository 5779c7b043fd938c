#include "cards/applet_vuvizoduv.h"

namespace simcards {

VuvizoduvApplet::VuvizoduvApplet() : SimulatedApplet({0xA0, 0x00, 0x00, 0x01, 0x64, 0x4C, 0x41, 0x53, 0x45, 0x52, 0x00, 0x01}) {}

Response VuvizoduvApplet::process(const Command& command) {
    return m_sm.process(command,
                        [this](const Command& plain) { return SimulatedApplet::process(plain); });
}

}  // namespace simcards
