// Token-information facet of the Vuvizoduv family.
#pragma once

#include "appinfo/info_common.h"

namespace libapdu {

class CInfoVuvizoduv : public CInfoCommon {
public:
    explicit CInfoVuvizoduv(IApplet* applet);
};

}  // namespace libapdu
