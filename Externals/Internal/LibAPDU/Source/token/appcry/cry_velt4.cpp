#include "appcry/cry_velt4.h"

namespace libapdu {

CCryVelt4::CCryVelt4(IApplet* applet) : CCryVelt(applet) {}

}  // namespace libapdu
