// The card manager of Java cards. It answers GET DATA 80 CA 9F 7F 00 with the card
// production life-cycle data (tag 9F 7F, a length byte, 42 data bytes), in which the
// host reads the chip's fabricator, type and operating-system identifier (answer bytes 3
// to 8) and the operating-system release level (answer bytes 11 and 12).
#pragma once

#include "cards/simulated_applet.h"

namespace simcards {

class JavaManagerApplet : public SimulatedApplet {
public:
    JavaManagerApplet();

    // Answer byte 12, the low byte of the release level, which the host takes for the
    // card manager's version.
    void setVersionByte(libapdu::u8 version);
    // Answer bytes 3 to 8; exactly six bytes, else std::invalid_argument.
    void setChipData(const libapdu::bytes& chip);
    const libapdu::bytes& lifeCycleData() const { return m_lifeCycle; }

private:
    Response getData(const Command& command);

    // The 42 bytes that follow 9F 7F and the length byte.
    libapdu::bytes m_lifeCycle;
};

}  // namespace simcards
