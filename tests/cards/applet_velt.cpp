#include "cards/applet_velt.h"

namespace simcards {

VeltApplet::VeltApplet() : SimulatedApplet({}), m_object0183{0x10, 0x00} {
    on(0x00, 0xCA, [this](const Command& c) { return getData(c); });
    on(0x80, 0x10, [](const Command& c) {
        return c.p1 == 0x00 && c.p2 == 0x00 ? ok() : status(0x6A86);
    });
}

Response VeltApplet::getData(const Command& command) {
    if (command.p1 != 0x01 || command.p2 != 0x83) return status(0x6A88);
    return ok(m_object0183);
}

Response VeltApplet::process(const Command& command) {
    return m_sm.process(command,
                        [this](const Command& plain) { return SimulatedApplet::process(plain); });
}

}  // namespace simcards
