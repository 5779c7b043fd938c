#include "applabel/label_gost.h"

namespace libapdu {

CLabelGost::CLabelGost(IApplet* applet) : CLabelCommon(applet) {}

}  // namespace libapdu
