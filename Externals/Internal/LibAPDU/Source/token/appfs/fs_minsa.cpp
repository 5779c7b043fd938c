/*
 * Builds the Minsa facet: the shared family template over the Minsa command table, given its
 * applet.
 */
#include "appfs/fs_minsa.h"

namespace libapdu {

CFSMinsa::CFSMinsa(IApplet* applet) : CFSJavaFamily(applet) {}

}  // namespace libapdu
