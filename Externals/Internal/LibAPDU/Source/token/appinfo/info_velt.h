// Token-information facet of the Velt family.
#pragma once

#include "appinfo/info_common.h"

namespace libapdu {

class CInfoVelt : public CInfoCommon {
public:
    explicit CInfoVelt(IApplet* applet);
};

}  // namespace libapdu
