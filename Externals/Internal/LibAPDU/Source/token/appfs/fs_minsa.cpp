#include "appfs/fs_minsa.h"

namespace libapdu {

CFSMinsa::CFSMinsa(IApplet* applet) : CFSCommon(applet) {}

}  // namespace libapdu
