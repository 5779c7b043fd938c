#include "applabel/label_vuvizoduv.h"

namespace libapdu {

CLabelVuvizoduv::CLabelVuvizoduv(IApplet* applet) : CLabelCommon(applet) {}

}  // namespace libapdu
