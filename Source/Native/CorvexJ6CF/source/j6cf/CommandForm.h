// How a command of the token library is put to javax.smartcardio.
#pragma once

#include "libapdu.h"

namespace BRNC {
namespace APDUSupport {

// The one re-encoding CommandAPDU needs: a 6-byte command whose byte 4 is 00 (a short Le
// written as 00 xx) loses that byte. Every other command comes back unchanged; the forms
// CommandAPDU refuses go to the card as they are.
libapdu::bytes AdjustForCommandAPDU(const libapdu::bytes& command);

// Whether the bytes are an ISO/IEC 7816-3 case 1 to 4 command in short or extended form,
// the only forms that javax.smartcardio.CommandAPDU(byte[]) accepts.
bool IsIsoCommand(const libapdu::bytes& command);

// The most an answer to the command can hold, data and status word: what its Le asks for
// (in any of the forms above or the two that CommandAPDU refuses: a one-byte Lc followed by
// a two-byte Le, an extended Lc followed by a one-byte Le), 258 bytes for any other short
// command and 65538 for any other extended one.
std::size_t AnswerCapacity(const libapdu::bytes& command);

}  // namespace APDUSupport
}  // namespace BRNC
