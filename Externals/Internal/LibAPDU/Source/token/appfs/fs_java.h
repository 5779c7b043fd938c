// File-system facet of the Java family.
#pragma once

#include "appfs/fs_common.h"

namespace libapdu {

class CFSJava : public CFSCommon {
public:
    explicit CFSJava(IApplet* applet);
};

}  // namespace libapdu
