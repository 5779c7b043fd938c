// Token-information facet of the Karo family.
#pragma once

#include "appinfo/info_common.h"

namespace libapdu {

class CInfoKaro : public CInfoCommon {
public:
    explicit CInfoKaro(IApplet* applet);
};

}  // namespace libapdu
