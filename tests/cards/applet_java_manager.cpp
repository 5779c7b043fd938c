/*
 * Simulates a card manager that serves fixed byte strings through GET DATA and one element read.
 * The constructor fills the 42 life-cycle bytes with chip data and release level 01 05. It then
 * registers one handler for CLA 80 INS CA and one for CLA 00 INS CA. Each answer is a tag, a
 * single length byte and the stored bytes. An unknown P1 P2 pair gets 6A88. The setters may change
 * the stored bytes between commands, and the next answer carries them.
 */
#include "cards/applet_java_manager.h"

#include <algorithm>
#include <stdexcept>

namespace simcards {

namespace {

using libapdu::operator<<;

const std::size_t LIFE_CYCLE_LENGTH = 42;
// Offsets within the life-cycle data; the answer puts three bytes before them.
const std::size_t CHIP_OFFSET = 0;
const std::size_t CHIP_LENGTH = 6;
const std::size_t RELEASE_LEVEL_OFFSET = 8;
// Offset 9 in the life-cycle data, which the three-byte prefix 9F 7F 2A makes answer byte 12.
const std::size_t VERSION_OFFSET = RELEASE_LEVEL_OFFSET + 1;

}  // namespace

JavaManagerApplet::JavaManagerApplet()
    : SimulatedApplet({0xA0, 0x00, 0x00, 0x01, 0x51, 0x00, 0x00}),
      m_lifeCycle(LIFE_CYCLE_LENGTH, 0x00) {
    // Fabricator, type and operating system of a chip that no host refuses; release
    // level 01 05.
    setChipData({0x5A, 0x11, 0x5A, 0x22, 0x5A, 0x33});
    // Together with the version byte this gives the release level 01 05 at offsets 8 and 9.
    m_lifeCycle[RELEASE_LEVEL_OFFSET] = 0x01;
    setVersionByte(0x05);
    on(0x80, 0xCA, [this](const Command& c) { return getData(c); });
    on(0x00, 0xCA, [this](const Command& c) { return getElement01(c); });
}

void JavaManagerApplet::setVersionByte(libapdu::u8 version) {
    m_lifeCycle[VERSION_OFFSET] = version;
}

void JavaManagerApplet::setChipData(const libapdu::bytes& chip) {
    if (chip.size() != CHIP_LENGTH)
        throw std::invalid_argument("chip data must be six bytes");
    std::copy(chip.begin(), chip.end(), m_lifeCycle.begin() + CHIP_OFFSET);
}

Response JavaManagerApplet::getData(const Command& command) {
    if (command.p1 == 0x00 && command.p2 == 0x46) {
        libapdu::bytes data;
        // With the default identifier the answer is 46 04 4A 4D 00 01. The length is one byte, so
        // the cast keeps only the low byte of the size.
        data << libapdu::u8{0x46} << static_cast<libapdu::u8>(m_identifier.size()) << m_identifier;
        return ok(data);
    }
    if (command.p1 != 0x9F || command.p2 != 0x7F) return status(0x6A88);
    libapdu::bytes data;
    data << libapdu::u8{0x9F} << libapdu::u8{0x7F} << static_cast<libapdu::u8>(m_lifeCycle.size())
         << m_lifeCycle;
    return ok(data);
}

Response JavaManagerApplet::getElement01(const Command& command) {
    if (command.p1 != 0x00 || command.p2 != 0x01) return status(0x6A88);
    libapdu::bytes data;
    // With the default value the answer is 01 05 01 02 03 04 05.
    data << libapdu::u8{0x01} << static_cast<libapdu::u8>(m_element01.size()) << m_element01;
    return ok(data);
}

}  // namespace simcards
