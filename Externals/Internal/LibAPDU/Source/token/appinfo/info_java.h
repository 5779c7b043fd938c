// Token-information facet of the Java family.
#pragma once

#include "appinfo/info_common.h"

namespace libapdu {

class CInfoJava : public CInfoCommon {
public:
    explicit CInfoJava(IApplet* applet);
};

}  // namespace libapdu
