// PIN facet of the Karo family.
#pragma once

#include "apppin/pin_common.h"

namespace libapdu {

class CPinKaro : public CPinCommon {
public:
    explicit CPinKaro(IApplet* applet);
};

}  // namespace libapdu
