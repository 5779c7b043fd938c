/*
 * Gost packing keeps only the common key slots; sm and chain both raise 0xFACE.
 */
#include "apppack/pack_gost.h"

namespace libapdu {

CPackGost::CPackGost(IApplet* applet) : CPackCommon(applet) {}

void CPackGost::sm(const bytes&, bytes&) { Raise(0xFACE); }

void CPackGost::chain(const bytes&, bytes&) { Raise(0xFACE); }

}  // namespace libapdu
