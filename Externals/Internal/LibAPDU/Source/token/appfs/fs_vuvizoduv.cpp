#include "appfs/fs_vuvizoduv.h"

namespace libapdu {

CFSVuvizoduv::CFSVuvizoduv(IApplet* applet) : CFSCommon(applet) {}

}  // namespace libapdu
