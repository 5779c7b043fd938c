#include "apppin/pin_minsa.h"

namespace libapdu {

CPinMinsa::CPinMinsa(IApplet* applet) : CPinCommon(applet) {}

}  // namespace libapdu
