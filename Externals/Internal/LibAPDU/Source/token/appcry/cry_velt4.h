// Key-object facet of the Velt4 family.
#pragma once

#include "appcry/cry_velt.h"

namespace libapdu {

class CCryVelt4 : public CCryVelt {
public:
    explicit CCryVelt4(IApplet* applet);
};

}  // namespace libapdu
