#include "applabel/label_java.h"

namespace libapdu {

CLabelJava::CLabelJava(IApplet* applet) : CLabelCommon(applet) {}

}  // namespace libapdu
