// Key-object facet of the Minsa family.
#pragma once

#include "appcry/cry_common.h"

namespace libapdu {

class CCryMinsa : public CCryCommon {
public:
    explicit CCryMinsa(IApplet* applet);
};

}  // namespace libapdu
