// PIN facet of the Minsa family.
#pragma once

#include "apppin/pin_common.h"

namespace libapdu {

class CPinMinsa : public CPinCommon {
public:
    explicit CPinMinsa(IApplet* applet);
};

}  // namespace libapdu
