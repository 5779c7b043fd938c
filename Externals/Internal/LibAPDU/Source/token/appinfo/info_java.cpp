#include "appinfo/info_java.h"

namespace libapdu {

CInfoJava::CInfoJava(IApplet* applet) : CInfoCommon(applet) {}

}  // namespace libapdu
