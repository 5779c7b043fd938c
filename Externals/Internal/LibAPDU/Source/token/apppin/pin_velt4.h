// PIN facet of the Velt4 family.
#pragma once

#include "apppin/pin_velt.h"

namespace libapdu {

class CPinVelt4 : public CPinVelt {
public:
    explicit CPinVelt4(IApplet* applet);
};

}  // namespace libapdu
