#include "appfs/fs_java.h"

namespace libapdu {

CFSJava::CFSJava(IApplet* applet) : CFSCommon(applet) {}

}  // namespace libapdu
