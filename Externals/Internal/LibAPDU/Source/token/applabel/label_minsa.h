// Token-label facet of the Minsa family: the Java label with resize 80 17 and marker 80 1D.
#pragma once

#include "applabel/label_java_family.h"

namespace libapdu {

class CLabelMinsa : public CLabelJavaFamily<MINSA_LABEL_COMMANDS> {
public:
    explicit CLabelMinsa(IApplet* applet);
};

}  // namespace libapdu
