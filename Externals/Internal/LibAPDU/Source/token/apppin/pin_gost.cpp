#include "apppin/pin_gost.h"

namespace libapdu {

CPinGost::CPinGost(IApplet* applet) : CPinCommon(applet) {}

}  // namespace libapdu
