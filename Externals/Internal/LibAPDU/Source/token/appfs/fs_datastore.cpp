#include "appfs/fs_datastore.h"

namespace libapdu {

CFSDataStore::CFSDataStore(IApplet* applet) : CFSCommon(applet) {}

}  // namespace libapdu
