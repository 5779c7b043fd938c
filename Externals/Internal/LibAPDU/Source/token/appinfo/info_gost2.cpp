#include "appinfo/info_gost2.h"

namespace libapdu {

CInfoGost2::CInfoGost2(IApplet* applet) : CInfoCommon(applet) {}

}  // namespace libapdu
