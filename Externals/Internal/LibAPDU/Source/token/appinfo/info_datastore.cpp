#include "appinfo/info_datastore.h"

namespace libapdu {

CInfoDataStore::CInfoDataStore(IApplet* applet) : CInfoCommon(applet) {}

}  // namespace libapdu
