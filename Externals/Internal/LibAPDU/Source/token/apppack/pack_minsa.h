// Packing facet of the Minsa family.
#pragma once

#include "apppack/pack_common.h"

namespace libapdu {

class CPackMinsa : public CPackCommon {
public:
    explicit CPackMinsa(IApplet* applet);
};

}  // namespace libapdu
