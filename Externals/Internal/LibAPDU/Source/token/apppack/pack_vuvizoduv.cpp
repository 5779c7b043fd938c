#include "apppack/pack_vuvizoduv.h"

namespace libapdu {

CPackVuvizoduv::CPackVuvizoduv(IApplet* applet) { m_applet = applet; }

}  // namespace libapdu
