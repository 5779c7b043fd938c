#include "appcry/cry_vuvizoduv.h"

namespace libapdu {

CCryVuvizoduv::CCryVuvizoduv(IApplet* applet) : CCryCommon(applet) {}

}  // namespace libapdu
