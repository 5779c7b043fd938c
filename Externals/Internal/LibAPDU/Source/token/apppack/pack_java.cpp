/*
 * Java packing uses the shared secure messaging with challenge instruction 0x17 and raises errors
 * directly.
 */
#include "apppack/pack_java.h"

namespace libapdu {

namespace {
const u8 CHALLENGE_INS = 0x17;
}  // namespace

CPackJava::CPackJava(IApplet* applet) : CPackJavaCommon(applet, CHALLENGE_INS) {}

void CPackJava::fail(u16 code) { Raise(code); }

}  // namespace libapdu
