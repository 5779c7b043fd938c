// PIN facet of the Java family.
#pragma once

#include "apppin/pin_java_family.h"

namespace libapdu {

class CPinJava : public CPinJavaFamily<JAVA_PIN_COMMANDS> {
public:
    explicit CPinJava(IApplet* applet);
};

}  // namespace libapdu
