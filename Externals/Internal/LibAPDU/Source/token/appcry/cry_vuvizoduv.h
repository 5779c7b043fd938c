// Key-object facet of the Vuvizoduv family.
#pragma once

#include "appcry/cry_common.h"

namespace libapdu {

class CCryVuvizoduv : public CCryCommon {
public:
    explicit CCryVuvizoduv(IApplet* applet);
};

}  // namespace libapdu
