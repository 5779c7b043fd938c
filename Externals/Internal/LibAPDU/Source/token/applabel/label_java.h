// Token-label facet of the Java family.
#pragma once

#include "applabel/label_common.h"

namespace libapdu {

class CLabelJava : public CLabelCommon {
public:
    explicit CLabelJava(IApplet* applet);
};

}  // namespace libapdu
