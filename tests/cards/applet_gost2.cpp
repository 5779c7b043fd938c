#include "cards/applet_gost2.h"

namespace simcards {

namespace {

using libapdu::operator<<;

// Second byte below 7: the 32-byte form.
libapdu::bytes shortFormRecord() {
    libapdu::bytes record;
    record << libapdu::u8{0x02} << libapdu::u8{0x06} << libapdu::bytes(30, 0x00);
    return record;
}

}  // namespace

Gost2Applet::Gost2Applet()
    : SimulatedApplet({0xA0, 0x00, 0x00, 0x04, 0x48, 0x00, 0x01, 0x01}),
      m_statusRecord(shortFormRecord()) {
    on(0x80, 0x38, [this](const Command& c) { return statusRequest(c); });
}

Response Gost2Applet::statusRequest(const Command& command) {
    if (command.p1 != 0x20 || command.p2 != 0x00) return status(0x6A86);
    return ok(m_statusRecord);
}

}  // namespace simcards
