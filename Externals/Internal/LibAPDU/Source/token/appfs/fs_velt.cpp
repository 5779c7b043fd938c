#include "appfs/fs_velt.h"

namespace libapdu {

CFSVelt::CFSVelt(IApplet* applet) : CFSCommon(applet) {}

}  // namespace libapdu
