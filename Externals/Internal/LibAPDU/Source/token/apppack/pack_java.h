// Packing facet of the Java family.
#pragma once

#include "apppack/pack_common.h"

namespace libapdu {

class CPackJava : public CPackCommon {
public:
    explicit CPackJava(IApplet* applet);
};

}  // namespace libapdu
