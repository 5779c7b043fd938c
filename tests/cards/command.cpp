/*
 * Leaves the length checks to libapdu's parse_capdu and fills a Command from its result, working
 * out hasLe from the bytes left after the header, Lc and data.
 */
#include "cards/command.h"

#include "libapdu.internal.h"

namespace simcards {

bool parseCommand(const libapdu::bytes& raw, Command& out) {
    libapdu::bytes header;
    Command c;
    try {
        libapdu::IAPDUDefinitions::parse_capdu(raw, header, c.data, c.le);
    } catch (const libapdu::IException&) {
        return false;
    }
    c.raw = raw;
    c.cla = header[0];
    c.ins = header[1];
    c.p1 = header[2];
    c.p2 = header[3];
    if (c.data.empty()) {
        c.hasLe = raw.size() > 4;
    } else {
        // A first Lc byte of 00 marks the extended form with a three-byte Lc. For example, 00 A4
        // 04 00 02 xx xx 00 has 4+1+2=7 bytes before its 8th, so hasLe is true.
        const std::size_t lcWidth = raw[4] == 0 ? 3 : 1;
        c.hasLe = raw.size() > 4 + lcWidth + c.data.size();
    }
    out = std::move(c);
    return true;
}

}  // namespace simcards
