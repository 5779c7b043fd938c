#include "appcry/cry_minsa.h"

namespace libapdu {

CCryMinsa::CCryMinsa(IApplet* applet) : CCryCommon(applet) {}

}  // namespace libapdu
