#include "appcry/cry_java.h"

namespace libapdu {

CCryJava::CCryJava(IApplet* applet) : CCryCommon(applet) {}

}  // namespace libapdu
