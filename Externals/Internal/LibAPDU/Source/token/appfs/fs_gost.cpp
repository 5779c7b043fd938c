#include "appfs/fs_gost.h"

namespace libapdu {

CFSGost::CFSGost(IApplet* applet) : CFSCommon(applet) {}

}  // namespace libapdu
