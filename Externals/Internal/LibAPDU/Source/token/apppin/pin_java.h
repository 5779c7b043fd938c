// PIN facet of the Java family.
#pragma once

#include "apppin/pin_common.h"

namespace libapdu {

class CPinJava : public CPinCommon {
public:
    explicit CPinJava(IApplet* applet);
};

}  // namespace libapdu
