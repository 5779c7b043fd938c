// Token-information facet of the Gost2 family.
#pragma once

#include "appinfo/info_common.h"

namespace libapdu {

class CInfoGost2 : public CInfoCommon {
public:
    explicit CInfoGost2(IApplet* applet);
};

}  // namespace libapdu
