#include "applabel/label_karo.h"

namespace libapdu {

CLabelKaro::CLabelKaro(IApplet* applet) : CLabelCommon(applet) {}

}  // namespace libapdu
