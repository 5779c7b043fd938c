// PIN facet of the Gost family.
#pragma once

#include "apppin/pin_common.h"

namespace libapdu {

class CPinGost : public CPinCommon {
public:
    explicit CPinGost(IApplet* applet);
};

}  // namespace libapdu
