#include "applabel/label_datastore.h"

namespace libapdu {

CLabelDataStore::CLabelDataStore(IApplet* applet) : CLabelCommon(applet) {}

}  // namespace libapdu
