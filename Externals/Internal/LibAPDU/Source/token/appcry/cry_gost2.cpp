#include "appcry/cry_gost2.h"

namespace libapdu {

CCryGost2::CCryGost2(IApplet* applet) : CCryCommon(applet) {}

}  // namespace libapdu
