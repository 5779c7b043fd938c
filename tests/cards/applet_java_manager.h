// The card manager of Java cards. It answers GET DATA 80 CA 9F 7F 00 with the card
// production life-cycle data (tag 9F 7F, a length byte, 42 data bytes), in which the
// host reads the chip's fabricator, type and operating-system identifier (answer bytes 3
// to 8) and the operating-system release level (answer bytes 11 and 12); GET DATA
// 80 CA 00 46 00 with its identifier (element 46) and 00 CA 00 01 00 with element 01.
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
    // The values of elements 46 and 01.
    void setIdentifier(libapdu::bytes id) { m_identifier = std::move(id); }
    void setElement01(libapdu::bytes value) { m_element01 = std::move(value); }

private:
    Response getData(const Command& command);
    Response getElement01(const Command& command);

    // The 42 bytes that follow 9F 7F and the length byte.
    libapdu::bytes m_lifeCycle;
    libapdu::bytes m_identifier = {0x4A, 0x4D, 0x00, 0x01};
    libapdu::bytes m_element01 = {0x01, 0x02, 0x03, 0x04, 0x05};
};

}  // namespace simcards
