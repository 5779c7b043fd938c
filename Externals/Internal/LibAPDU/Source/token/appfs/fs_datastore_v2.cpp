#include "appfs/fs_datastore_v2.h"

namespace libapdu {

CFSDataStore_v2::CFSDataStore_v2(IApplet* applet) : CFSCommon(applet) {}

}  // namespace libapdu
