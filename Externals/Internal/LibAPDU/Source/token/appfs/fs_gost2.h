// File-system facet of the Gost2 family.
#pragma once

#include "appfs/fs_common.h"

namespace libapdu {

class CFSGost2 : public CFSCommon {
public:
    explicit CFSGost2(IApplet* applet);
};

}  // namespace libapdu
