// File-system facet of the DataStore (second object layout) family.
#pragma once

#include "appfs/fs_common.h"

namespace libapdu {

class CFSDataStore_v2 : public CFSCommon {
public:
    explicit CFSDataStore_v2(IApplet* applet);
};

}  // namespace libapdu
