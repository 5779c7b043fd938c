// Command encodings accepted by javax.smartcardio.CommandAPDU.
#include "CommandForm.h"

namespace BRNC {
namespace APDUSupport {

using libapdu::operator<<;

namespace {
const std::size_t HEADER = 4;
const std::size_t STATUS_WORD = 2;
const std::size_t SHORT_ANSWER = 256 + STATUS_WORD;
const std::size_t EXTENDED_ANSWER = 65536 + STATUS_WORD;

// An Le of 0 asks for the most its field can name.
std::size_t shortLe(libapdu::u8 le) { return le == 0 ? 256 : le; }
std::size_t extendedLe(libapdu::u8 high, libapdu::u8 low) {
    const std::size_t le = (static_cast<std::size_t>(high) << 8) | low;
    return le == 0 ? 65536 : le;
}
}  // namespace

libapdu::bytes AdjustForCommandAPDU(const libapdu::bytes& command) {
    libapdu::bytes copy = command;
    // An extended Lc followed by a one-byte Le (the Gost extended SET ATTRIBUTE) is left as it
    // is: padding its Le to two bytes would hand the card a byte its command set does not
    // define, so it travels raw like the other forms CommandAPDU refuses.
    if (copy.size() == 6 && copy[4] == 0x00) copy.erase(copy.begin() + 4);
    return copy;
}

bool IsIsoCommand(const libapdu::bytes& command) {
    const std::size_t n = command.size();
    if (n < HEADER) return false;
    if (n == HEADER || n == HEADER + 1) return true;  // case 1; case 2 short

    const std::size_t b1 = command[4];
    if (b1 != 0) {
        // Case 3 short (Lc, data) or case 4 short (Lc, data, Le).
        return n == HEADER + 1 + b1 || n == HEADER + 2 + b1;
    }
    if (n < HEADER + 3) return false;
    if (n == HEADER + 3) return true;  // case 2 extended
    const std::size_t lc = (static_cast<std::size_t>(command[5]) << 8) | command[6];
    if (lc == 0) return false;
    // Case 3 extended (Lc, data) or case 4 extended (Lc, data, two-byte Le).
    return n == HEADER + 3 + lc || n == HEADER + 5 + lc;
}

std::size_t AnswerCapacity(const libapdu::bytes& command) {
    const std::size_t n = command.size();
    if (n <= HEADER) return SHORT_ANSWER;
    const std::size_t b1 = command[4];
    if (b1 != 0 || n < HEADER + 3) {
        // Short forms: Le alone, Lc and data with a one-byte or a two-byte Le.
        if (n == HEADER + 1) return shortLe(command[4]) + STATUS_WORD;
        if (n == HEADER + 2 + b1) return shortLe(command[n - 1]) + STATUS_WORD;
        if (n == HEADER + 3 + b1) return extendedLe(command[n - 2], command[n - 1]) + STATUS_WORD;
        return SHORT_ANSWER;
    }
    // Extended forms: Le alone, Lc and data with a two-byte or a one-byte Le.
    if (n == HEADER + 3) return extendedLe(command[5], command[6]) + STATUS_WORD;
    const std::size_t lc = (static_cast<std::size_t>(command[5]) << 8) | command[6];
    if (n == HEADER + 5 + lc) return extendedLe(command[n - 2], command[n - 1]) + STATUS_WORD;
    if (n == HEADER + 4 + lc) return shortLe(command[n - 1]) + STATUS_WORD;
    return EXTENDED_ANSWER;
}

}  // namespace APDUSupport
}  // namespace BRNC
