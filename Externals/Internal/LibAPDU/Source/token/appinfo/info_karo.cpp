#include "appinfo/info_karo.h"

namespace libapdu {

CInfoKaro::CInfoKaro(IApplet* applet) : CInfoCommon(applet) {}

}  // namespace libapdu
