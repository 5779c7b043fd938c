#include "apppin/pin_java.h"

namespace libapdu {

CPinJava::CPinJava(IApplet* applet) : CPinCommon(applet) {}

}  // namespace libapdu
