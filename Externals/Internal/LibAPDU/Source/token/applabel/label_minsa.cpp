#include "applabel/label_minsa.h"

namespace libapdu {

CLabelMinsa::CLabelMinsa(IApplet* applet) : CLabelCommon(applet) {}

}  // namespace libapdu
