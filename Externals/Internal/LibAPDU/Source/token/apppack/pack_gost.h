// Packing facet of the Gost family.
#pragma once

#include "apppack/pack_common.h"

namespace libapdu {

class CPackGost : public CPackCommon {
public:
    explicit CPackGost(IApplet* applet);
};

}  // namespace libapdu
