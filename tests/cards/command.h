// A command APDU as a simulated card sees it: header bytes, data field and Le.
#pragma once

#include "libapdu.h"

namespace simcards {

struct Command {
    libapdu::bytes raw;
    libapdu::u8 cla = 0;
    libapdu::u8 ins = 0;
    libapdu::u8 p1 = 0;
    libapdu::u8 p2 = 0;
    libapdu::bytes data;
    libapdu::u16 le = 0;
    // Whether an Le field was sent at all; Le 00 and no Le both read as le 0.
    bool hasLe = false;
};

// Splits a command in short or extended form. A command whose lengths do not add up
// gives false, so the card can answer it with a wrong-length status instead of failing.
bool parseCommand(const libapdu::bytes& raw, Command& out);

}  // namespace simcards
