#include "apppack/pack_gost.h"

namespace libapdu {

CPackGost::CPackGost(IApplet* applet) { m_applet = applet; }

}  // namespace libapdu
