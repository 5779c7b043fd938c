// Key-object facet of the Velt4Fips family.
#pragma once

#include "appcry/cry_common.h"

namespace libapdu {

class CCryVelt4Fips : public CCryCommon {
public:
    explicit CCryVelt4Fips(IApplet* applet);
};

}  // namespace libapdu
