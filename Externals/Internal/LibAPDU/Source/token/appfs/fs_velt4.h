// File-system facet of the Velt4 family.
#pragma once

#include "appfs/fs_velt.h"

namespace libapdu {

class CFSVelt4 : public CFSVelt {
public:
    explicit CFSVelt4(IApplet* applet);
};

}  // namespace libapdu
