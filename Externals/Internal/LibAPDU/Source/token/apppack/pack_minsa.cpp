/*
 * Minsa packing uses the shared secure messaging with challenge instruction 0x12 and raises errors
 * directly.
 */
#include "apppack/pack_minsa.h"

namespace libapdu {

namespace {
const u8 CHALLENGE_INS = 0x12;
}  // namespace

CPackMinsa::CPackMinsa(IApplet* applet) : CPackJavaCommon(applet, CHALLENGE_INS) {}

void CPackMinsa::fail(u16 code) { Raise(code); }

}  // namespace libapdu
