/*
 * Ties the shared Java-family PIN template to the Java applet's command table.
 */
#include "apppin/pin_java.h"

namespace libapdu {

CPinJava::CPinJava(IApplet* applet) : CPinJavaFamily(applet) {}

}  // namespace libapdu
