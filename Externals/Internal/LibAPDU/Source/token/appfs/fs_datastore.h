// File-system facet of the DataStore family.
#pragma once

#include "appfs/fs_common.h"

namespace libapdu {

class CFSDataStore : public CFSCommon {
public:
    explicit CFSDataStore(IApplet* applet);
};

}  // namespace libapdu
