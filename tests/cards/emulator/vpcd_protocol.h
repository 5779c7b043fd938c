// The virtual reader driver's socket protocol: every message is a two-byte big-endian length
// followed by that many bytes. A one-byte message is a control request (power off, power on,
// reset, answer-to-reset); anything longer is a command APDU. The card answers the ATR
// request with its ATR and a command with the response APDU; power and reset requests get
// no answer.
#pragma once

#include "libapdu.h"

namespace emulator {

enum class ReaderRequest { PowerOff, PowerOn, Reset, Atr, Apdu, Unknown };

ReaderRequest requestOf(const libapdu::bytes& message);

// One whole message, blocking until it is in. False when the driver has gone (end of stream
// or a failed read).
bool readMessage(int fd, libapdu::bytes& message);

// False when the message cannot be sent. An empty message is refused: the driver takes a
// zero length as a removed card and then waits for a byte that never comes.
bool writeMessage(int fd, const libapdu::bytes& message);

}  // namespace emulator
