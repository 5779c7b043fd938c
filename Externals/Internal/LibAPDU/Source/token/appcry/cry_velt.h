// Key-object facet of the Velt family.
#pragma once

#include "appcry/cry_common.h"

namespace libapdu {

class CCryVelt : public CCryCommon {
public:
    explicit CCryVelt(IApplet* applet);
};

}  // namespace libapdu
