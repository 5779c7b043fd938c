/*
 * Reads with 80 38 20 01 and Le 00; writes with 80 38 30 01 and no trailer.
 */
#include "applabel/label_gost2.h"

namespace libapdu {

CLabelGost2::CLabelGost2(IApplet* applet) : CLabelCommon(applet) {}

bytes CLabelGost2::read() { return readByCommand({0x80, 0x38, 0x20, 0x01, 0x00}, false); }

void CLabelGost2::write(const bytes& label) { writeByCommand({0x80, 0x38, 0x30, 0x01}, label, {}); }

}  // namespace libapdu
