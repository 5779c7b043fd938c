// Key-object facet of Velt4 tokens outside FIPS mode: the first generation's, with 2048-bit
// keys besides 1024-bit ones.
#pragma once

#include "appcry/cry_velt.h"

namespace libapdu {

class CCryVelt4 : public CCryVelt {
public:
    explicit CCryVelt4(IApplet* applet);
};

}  // namespace libapdu
