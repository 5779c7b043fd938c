#include "apppin/pin_velt.h"

namespace libapdu {

CPinVelt::CPinVelt(IApplet* applet) : CPinCommon(applet) {}

}  // namespace libapdu
