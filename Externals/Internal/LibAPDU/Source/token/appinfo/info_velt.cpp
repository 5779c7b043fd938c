#include "appinfo/info_velt.h"

namespace libapdu {

CInfoVelt::CInfoVelt(IApplet* applet) : CInfoCommon(applet) {}

}  // namespace libapdu
