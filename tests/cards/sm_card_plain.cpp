/*
 * Rebuilds the raw APDU bytes of an unwrapped command from its fields, so that the applet sees the
 * same `raw`, `data` and Le as it would for an unprotected command.
 */
#include "cards/sm_card_plain.h"

namespace simcards {

using libapdu::bytes;
using libapdu::u8;

Command plainCommand(u8 cla, u8 ins, u8 p1, u8 p2, bytes data, libapdu::u16 le, bool hasLe) {
    Command c;
    c.cla = cla;
    c.ins = ins;
    c.p1 = p1;
    c.p2 = p2;
    c.le = le;
    c.hasLe = hasLe;
    c.raw = {cla, ins, p1, p2};
    // One extended flag covers both fields. 300 data bytes give Lc 00 01 2C. A short Le of 256 is
    // written as the single byte 00 by the `le & 0xFF` below.
    const bool extended = data.size() > 0xFF || (hasLe && le > 0x100);
    if (!data.empty()) {
        if (extended) {
            c.raw.push_back(0x00);
            c.raw.push_back(static_cast<u8>(data.size() >> 8));
        }
        c.raw.push_back(static_cast<u8>(data.size() & 0xFF));
        c.raw.insert(c.raw.end(), data.begin(), data.end());
    }
    if (hasLe) {
        if (extended) {
            // An extended Le with no data needs a leading 00 and so takes three bytes; after an
            // extended Lc it takes two.
            if (data.empty()) c.raw.push_back(0x00);
            c.raw.push_back(static_cast<u8>(le >> 8));
        }
        c.raw.push_back(static_cast<u8>(le & 0xFF));
    }
    c.data = std::move(data);
    return c;
}

}  // namespace simcards
