#include "apppack/pack_minsa.h"

namespace libapdu {

CPackMinsa::CPackMinsa(IApplet* applet) { m_applet = applet; }

}  // namespace libapdu
