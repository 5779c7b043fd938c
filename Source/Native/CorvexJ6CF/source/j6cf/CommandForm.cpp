// Command encodings accepted by javax.smartcardio.CommandAPDU.
#include "CommandForm.h"

namespace BRNC {
namespace APDUSupport {

using libapdu::operator<<;

namespace {
const std::size_t HEADER = 4;
}  // namespace

libapdu::bytes AdjustForCommandAPDU(const libapdu::bytes& command) {
    libapdu::bytes copy = command;
    if (copy.size() == 6 && copy[4] == 0x00) {
        copy.erase(copy.begin() + 4);
    } else if (copy.size() > 7 && copy[4] == 0x00) {
        const std::size_t lc = (static_cast<std::size_t>(copy[5]) << 8) | copy[6];
        if (copy.size() == lc + 8) copy << static_cast<libapdu::u8>(0x00);
    }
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

}  // namespace APDUSupport
}  // namespace BRNC
