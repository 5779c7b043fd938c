#include "apppack/pack_java.h"

namespace libapdu {

CPackJava::CPackJava(IApplet* applet) { m_applet = applet; }

}  // namespace libapdu
