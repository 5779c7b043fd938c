/*
 * Builds the Minsa key-object facet on the shared Java-family base.
 */
#include "appcry/cry_minsa.h"

namespace libapdu {

CCryMinsa::CCryMinsa(IApplet* applet) : CCryJavaFamily(applet) {}

}  // namespace libapdu
