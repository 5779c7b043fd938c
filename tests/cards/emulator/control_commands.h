// The tests' control of the emulator, one text line per request on the control socket:
//   insert <slot> <family>            a fresh card of the family in the slot
//   answer <slot> <command> <answer>  the command (hex) answered with these bytes (hex)
//   want-le <slot> <aid> <le>         SELECT of the AID (hex) without Le answered 6C<le>
//   transcript <slot>                 the commands the slot's card received since last asked
//   ping
// Each answer starts with "ok" or "error <reason>"; a transcript follows its "ok <count>"
// line with one line of hexadecimal per command.
#pragma once

#include <string>
#include <vector>

#include "cards/emulator/emulated_slot.h"

namespace emulator {

std::string runControlCommand(const std::string& line, std::vector<EmulatedSlot>& slots);

}  // namespace emulator
