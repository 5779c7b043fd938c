#include "applabel/label_gost2.h"

namespace libapdu {

CLabelGost2::CLabelGost2(IApplet* applet) : CLabelCommon(applet) {}

}  // namespace libapdu
