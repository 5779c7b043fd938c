#include "appfs/fs_velt4.h"

namespace libapdu {

CFSVelt4::CFSVelt4(IApplet* applet) : CFSVelt(applet) {}

}  // namespace libapdu
