#include "appfs/fs_karo.h"

namespace libapdu {

CFSKaro::CFSKaro(IApplet* applet) : CFSCommon(applet) {}

}  // namespace libapdu
