// PIN facet of the Gost2 family.
#pragma once

#include "apppin/pin_common.h"

namespace libapdu {

class CPinGost2 : public CPinCommon {
public:
    explicit CPinGost2(IApplet* applet);
};

}  // namespace libapdu
