// PIN facet of the Vuvizoduv family.
#pragma once

#include "apppin/pin_common.h"

namespace libapdu {

class CPinVuvizoduv : public CPinCommon {
public:
    explicit CPinVuvizoduv(IApplet* applet);
};

}  // namespace libapdu
