// Key-object facet of the Gost2 family.
#pragma once

#include "appcry/cry_common.h"

namespace libapdu {

class CCryGost2 : public CCryCommon {
public:
    explicit CCryGost2(IApplet* applet);
};

}  // namespace libapdu
