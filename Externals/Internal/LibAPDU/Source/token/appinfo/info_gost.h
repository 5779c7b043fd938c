// Token-information facet of the Gost family.
#pragma once

#include "appinfo/info_common.h"

namespace libapdu {

class CInfoGost : public CInfoCommon {
public:
    explicit CInfoGost(IApplet* applet);
};

}  // namespace libapdu
