// The plain command a secure-messaging channel hands to its applet once it has unwrapped a
// protected one, in the form the card would have received it without protection.
#pragma once

#include "cards/command.h"

namespace simcards {

// Short form when the data and Le fit it, extended form otherwise.
Command plainCommand(libapdu::u8 cla, libapdu::u8 ins, libapdu::u8 p1, libapdu::u8 p2,
                     libapdu::bytes data, libapdu::u16 le, bool hasLe);

}  // namespace simcards
