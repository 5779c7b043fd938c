#include "apppin/pin_vuvizoduv.h"

namespace libapdu {

CPinVuvizoduv::CPinVuvizoduv(IApplet* applet) : CPinCommon(applet) {}

}  // namespace libapdu
