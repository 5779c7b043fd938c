/*
 * Only a constructor, which hands the applet to the Java-family base unchanged.
 */
#include "apppin/pin_minsa.h"

namespace libapdu {

CPinMinsa::CPinMinsa(IApplet* applet) : CPinJavaFamily(applet) {}

}  // namespace libapdu
