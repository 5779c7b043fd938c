#include "appinfo/info_vuvizoduv.h"

namespace libapdu {

CInfoVuvizoduv::CInfoVuvizoduv(IApplet* applet) : CInfoCommon(applet) {}

}  // namespace libapdu
