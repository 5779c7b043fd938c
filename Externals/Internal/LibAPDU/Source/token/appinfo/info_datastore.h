// Token-information facet of the DataStore family.
#pragma once

#include "appinfo/info_common.h"

namespace libapdu {

class CInfoDataStore : public CInfoCommon {
public:
    explicit CInfoDataStore(IApplet* applet);
};

}  // namespace libapdu
