#include "appsession/session_gost2.h"

namespace libapdu {

CSessionGost2::CSessionGost2(IApplet* applet) : CFacetBase(applet) {}

}  // namespace libapdu
