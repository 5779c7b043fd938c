/*
 * Builds the Minsa label facet on the shared Java-family template.
 */
#include "applabel/label_minsa.h"

namespace libapdu {

CLabelMinsa::CLabelMinsa(IApplet* applet) : CLabelJavaFamily(applet) {}

}  // namespace libapdu
