// Packing facet of the Velt family.
#pragma once

#include "apppack/pack_common.h"

namespace libapdu {

class CPackVelt : public CPackCommon {
public:
    explicit CPackVelt(IApplet* applet);
};

}  // namespace libapdu
