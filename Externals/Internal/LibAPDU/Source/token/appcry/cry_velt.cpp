#include "appcry/cry_velt.h"

namespace libapdu {

CCryVelt::CCryVelt(IApplet* applet) : CCryCommon(applet) {}

}  // namespace libapdu
