/*
 * Reads with 80 17 10 00, dropping the answer's first byte, and writes with trailer 02.
 */
#include "applabel/label_gost.h"

namespace libapdu {

CLabelGost::CLabelGost(IApplet* applet) : CLabelCommon(applet) {}

bytes CLabelGost::read() { return readByCommand({0x80, 0x17, 0x10, 0x00, 0x01, 0x01}, true); }

void CLabelGost::write(const bytes& label) {
    writeByCommand({0x80, 0x17, 0x20, 0x00}, label, {0x02});
}

}  // namespace libapdu
