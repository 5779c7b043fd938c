/*
 * Splits the reader driver's byte stream into length-prefixed messages and classifies each one:
 * readMessage and writeMessage frame and unframe over the sockets' all-or-nothing send and
 * receive, and requestOf tells control requests from APDUs by length and first byte.
 */
#include "cards/emulator/vpcd_protocol.h"

#include "cards/emulator/loopback_sockets.h"

namespace emulator {

namespace {

const libapdu::u8 POWER_OFF = 0x00;
const libapdu::u8 POWER_ON = 0x01;
const libapdu::u8 RESET = 0x02;
const libapdu::u8 ATR = 0x04;
const std::size_t LENGTH_BYTES = 2;
const std::size_t LONGEST = 0xFFFF;

}  // namespace

ReaderRequest requestOf(const libapdu::bytes& message) {
    // Only one-byte messages are control codes; anything longer is an APDU, and an empty message
    // (a zero length read) is Unknown.
    if (message.size() != 1) return message.empty() ? ReaderRequest::Unknown : ReaderRequest::Apdu;
    switch (message[0]) {
        case POWER_OFF: return ReaderRequest::PowerOff;
        case POWER_ON: return ReaderRequest::PowerOn;
        case RESET: return ReaderRequest::Reset;
        case ATR: return ReaderRequest::Atr;
        default: return ReaderRequest::Unknown;
    }
}

bool readMessage(int fd, libapdu::bytes& message) {
    libapdu::u8 length[LENGTH_BYTES];
    if (!receiveAll(fd, length, LENGTH_BYTES)) return false;
    // The length is big-endian, so bytes 01 02 give a 258-byte message, zero-filled before the
    // body is read into it.
    message.assign(static_cast<std::size_t>(length[0]) << 8 | length[1], 0);
    return message.empty() || receiveAll(fd, message.data(), message.size());
}

bool writeMessage(int fd, const libapdu::bytes& message) {
    // Capping at 0xFFFF keeps the size within the two length bytes.
    if (message.empty() || message.size() > LONGEST) return false;
    libapdu::bytes framed;
    framed.reserve(LENGTH_BYTES + message.size());
    framed.push_back(static_cast<libapdu::u8>(message.size() >> 8));
    framed.push_back(static_cast<libapdu::u8>(message.size() & 0xFF));
    framed.insert(framed.end(), message.begin(), message.end());
    return sendAll(fd, framed.data(), framed.size());
}

}  // namespace emulator
