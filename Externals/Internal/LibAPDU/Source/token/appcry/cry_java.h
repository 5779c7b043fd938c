// Key-object facet of the Java family.
#pragma once

#include "appcry/cry_common.h"

namespace libapdu {

class CCryJava : public CCryCommon {
public:
    explicit CCryJava(IApplet* applet);
};

}  // namespace libapdu
