// Token-label facet of the Java family: resize 80 1A, marker 80 1B.
#pragma once

#include "applabel/label_java_family.h"

namespace libapdu {

class CLabelJava : public CLabelJavaFamily<JAVA_LABEL_COMMANDS> {
public:
    explicit CLabelJava(IApplet* applet);
};

}  // namespace libapdu
