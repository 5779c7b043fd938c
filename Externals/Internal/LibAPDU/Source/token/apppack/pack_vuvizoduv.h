// Packing facet of the Vuvizoduv family.
#pragma once

#include "apppack/pack_common.h"

namespace libapdu {

class CPackVuvizoduv : public CPackCommon {
public:
    explicit CPackVuvizoduv(IApplet* applet);
};

}  // namespace libapdu
