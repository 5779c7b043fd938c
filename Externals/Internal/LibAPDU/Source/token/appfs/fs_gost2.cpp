#include "appfs/fs_gost2.h"

namespace libapdu {

CFSGost2::CFSGost2(IApplet* applet) : CFSCommon(applet) {}

}  // namespace libapdu
