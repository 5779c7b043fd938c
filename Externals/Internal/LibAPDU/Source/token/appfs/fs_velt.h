// File-system facet of the Velt family.
#pragma once

#include "appfs/fs_common.h"

namespace libapdu {

class CFSVelt : public CFSCommon {
public:
    explicit CFSVelt(IApplet* applet);
};

}  // namespace libapdu
