#include "apppack/pack_velt.h"

namespace libapdu {

CPackVelt::CPackVelt(IApplet* applet) { m_applet = applet; }

}  // namespace libapdu
