#include "cards/emulator/vpcd_protocol.h"

#include <sys/socket.h>

#include <cerrno>

namespace emulator {

namespace {

const libapdu::u8 POWER_OFF = 0x00;
const libapdu::u8 POWER_ON = 0x01;
const libapdu::u8 RESET = 0x02;
const libapdu::u8 ATR = 0x04;
const std::size_t LENGTH_BYTES = 2;
const std::size_t LONGEST = 0xFFFF;

bool readAll(int fd, libapdu::u8* into, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::recv(fd, into + done, count - done, 0);
        if (n == 0) return false;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool writeAll(int fd, const libapdu::u8* from, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::send(fd, from + done, count - done, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

ReaderRequest requestOf(const libapdu::bytes& message) {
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
    if (!readAll(fd, length, LENGTH_BYTES)) return false;
    message.assign(static_cast<std::size_t>(length[0]) << 8 | length[1], 0);
    return message.empty() || readAll(fd, message.data(), message.size());
}

bool writeMessage(int fd, const libapdu::bytes& message) {
    if (message.empty() || message.size() > LONGEST) return false;
    libapdu::bytes framed;
    framed.reserve(LENGTH_BYTES + message.size());
    framed.push_back(static_cast<libapdu::u8>(message.size() >> 8));
    framed.push_back(static_cast<libapdu::u8>(message.size() & 0xFF));
    framed.insert(framed.end(), message.begin(), message.end());
    return writeAll(fd, framed.data(), framed.size());
}

}  // namespace emulator
