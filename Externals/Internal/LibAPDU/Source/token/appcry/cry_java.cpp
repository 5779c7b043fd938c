/*
 * Constructs the Java facet by handing the applet to the shared family template.
 */
#include "appcry/cry_java.h"

namespace libapdu {

CCryJava::CCryJava(IApplet* applet) : CCryJavaFamily(applet) {}

}  // namespace libapdu
