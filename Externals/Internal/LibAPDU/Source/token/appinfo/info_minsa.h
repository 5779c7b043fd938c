// Token-information facet of the Minsa family.
#pragma once

#include "appinfo/info_common.h"

namespace libapdu {

class CInfoMinsa : public CInfoCommon {
public:
    explicit CInfoMinsa(IApplet* applet);
};

}  // namespace libapdu
