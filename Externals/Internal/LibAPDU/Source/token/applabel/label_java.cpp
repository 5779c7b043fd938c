/*
 * Binds the shared Java-family label template to the Java command bytes.
 */
#include "applabel/label_java.h"

namespace libapdu {

CLabelJava::CLabelJava(IApplet* applet) : CLabelJavaFamily(applet) {}

}  // namespace libapdu
