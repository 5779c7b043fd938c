#include "appinfo/info_gost.h"

namespace libapdu {

CInfoGost::CInfoGost(IApplet* applet) : CInfoCommon(applet) {}

}  // namespace libapdu
