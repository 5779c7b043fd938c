// PIN facet of the Velt family.
#pragma once

#include "apppin/pin_common.h"

namespace libapdu {

class CPinVelt : public CPinCommon {
public:
    explicit CPinVelt(IApplet* applet);
};

}  // namespace libapdu
