/*
 * Binds the shared Java-family information template to the Minsa command bytes.
 */
#include "appinfo/info_minsa.h"

namespace libapdu {

CInfoMinsa::CInfoMinsa(IApplet* applet) : CInfoJavaFamily(applet) {}

}  // namespace libapdu
