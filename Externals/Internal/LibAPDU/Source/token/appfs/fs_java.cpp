/*
 * Builds the Java facet: the shared family template over the Java command table, given its applet.
 */
#include "appfs/fs_java.h"

namespace libapdu {

CFSJava::CFSJava(IApplet* applet) : CFSJavaFamily(applet) {}

}  // namespace libapdu
