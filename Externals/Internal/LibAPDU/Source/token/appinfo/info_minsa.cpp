#include "appinfo/info_minsa.h"

namespace libapdu {

CInfoMinsa::CInfoMinsa(IApplet* applet) : CInfoCommon(applet) {}

}  // namespace libapdu
