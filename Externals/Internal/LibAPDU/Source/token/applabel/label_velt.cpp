#include "applabel/label_velt.h"

namespace libapdu {

CLabelVelt::CLabelVelt(IApplet* applet) : CLabelCommon(applet) {}

}  // namespace libapdu
