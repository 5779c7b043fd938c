#include "apppin/pin_velt4.h"

namespace libapdu {

CPinVelt4::CPinVelt4(IApplet* applet) : CPinVelt(applet) {}

}  // namespace libapdu
