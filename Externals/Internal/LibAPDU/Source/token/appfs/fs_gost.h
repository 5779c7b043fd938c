// File-system facet of the Gost family.
#pragma once

#include "appfs/fs_common.h"

namespace libapdu {

class CFSGost : public CFSCommon {
public:
    explicit CFSGost(IApplet* applet);
};

}  // namespace libapdu
