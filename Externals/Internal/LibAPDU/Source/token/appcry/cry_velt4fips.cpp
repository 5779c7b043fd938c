#include "appcry/cry_velt4fips.h"

namespace libapdu {

CCryVelt4Fips::CCryVelt4Fips(IApplet* applet) : CCryCommon(applet) {}

}  // namespace libapdu
