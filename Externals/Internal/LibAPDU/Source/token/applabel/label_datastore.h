// Token-label facet of the DataStore family.
#pragma once

#include "applabel/label_common.h"

namespace libapdu {

class CLabelDataStore : public CLabelCommon {
public:
    explicit CLabelDataStore(IApplet* applet);
};

}  // namespace libapdu
