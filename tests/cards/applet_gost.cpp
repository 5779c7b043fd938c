#include "cards/applet_gost.h"

namespace simcards {

GostApplet::GostApplet()
    : SimulatedApplet({0xA0, 0x00, 0x00, 0x04, 0x48, 0x01, 0x01, 0x01, 0x06, 0x02}),
      m_statusRecord(24, 0x00) {
    on(0x80, 0x15, [this](const Command& c) { return statusRequest(c); });
}

Response GostApplet::statusRequest(const Command& command) {
    if (command.p1 != 0x10 || command.p2 != 0x00) return status(0x6A86);
    if (command.data != libapdu::bytes{0x01}) return status(0x6A80);
    return ok(m_statusRecord);
}

}  // namespace simcards
