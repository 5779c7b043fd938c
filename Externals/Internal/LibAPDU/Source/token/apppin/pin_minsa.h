// PIN facet of the Minsa family: the Java scheme with the Minsa instruction bytes, every
// PIN keyed from the PIN and the salt alike, and no unblocking.
#pragma once

#include "apppin/pin_java_family.h"

namespace libapdu {

class CPinMinsa : public CPinJavaFamily<MINSA_PIN_COMMANDS> {
public:
    explicit CPinMinsa(IApplet* applet);
};

}  // namespace libapdu
