/*
 * Binds the shared Java-family information template to the Java command bytes.
 */
#include "appinfo/info_java.h"

namespace libapdu {

CInfoJava::CInfoJava(IApplet* applet) : CInfoJavaFamily(applet) {}

}  // namespace libapdu
