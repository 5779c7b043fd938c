// Common base of the token-label facets of every family: the way to the card, the token's
// FIPS mode, and the two exchanges of the families whose applet keeps the label itself and
// reads and writes it with one command each.
#pragma once

#include "facet_base.h"

namespace libapdu {

class CLabelCommon : public IAppLabel, public CFacetBase {
protected:
    explicit CLabelCommon(IApplet* applet) : CFacetBase(applet) {}

    // Asked of the applet's information facet at every call.
    bool isFips() { return (applet()->info()->isFips() & 1) != 0; }

    // Sends the read command and gives the answer data less its trailing spaces (0x20);
    // with `skipFirst` the data's first byte goes first. Other trailing bytes, and spaces
    // before or inside the label, stay.
    bytes readByCommand(const bytes& command, bool skipFirst);
    // Sends the four header bytes, the label's length in one byte, the label, then the
    // trailer (none, or one byte). A label that the length byte cannot count is refused
    // with 0x6B00 before anything is sent.
    void writeByCommand(const bytes& header, const bytes& label, const bytes& trailer);
};

}  // namespace libapdu
