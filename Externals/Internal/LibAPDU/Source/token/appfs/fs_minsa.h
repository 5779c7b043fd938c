// File-system facet of the Minsa family.
#pragma once

#include "appfs/fs_common.h"

namespace libapdu {

class CFSMinsa : public CFSCommon {
public:
    explicit CFSMinsa(IApplet* applet);
};

}  // namespace libapdu
