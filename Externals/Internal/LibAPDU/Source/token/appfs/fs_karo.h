// File-system facet of the Karo family.
#pragma once

#include "appfs/fs_common.h"

namespace libapdu {

class CFSKaro : public CFSCommon {
public:
    explicit CFSKaro(IApplet* applet);
};

}  // namespace libapdu
