#include "apppin/pin_gost2.h"

namespace libapdu {

CPinGost2::CPinGost2(IApplet* applet) : CPinCommon(applet) {}

}  // namespace libapdu
