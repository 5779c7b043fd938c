#include "apppin/pin_datastore.h"

namespace libapdu {

CPinDataStore::CPinDataStore(IApplet* applet) : CPinCommon(applet) {}

}  // namespace libapdu
