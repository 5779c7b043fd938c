#include "apppin/pin_karo.h"

namespace libapdu {

CPinKaro::CPinKaro(IApplet* applet) : CPinCommon(applet) {}

}  // namespace libapdu
