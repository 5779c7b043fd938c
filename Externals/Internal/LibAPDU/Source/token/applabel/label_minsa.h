// Token-label facet of the Minsa family.
#pragma once

#include "applabel/label_common.h"

namespace libapdu {

class CLabelMinsa : public CLabelCommon {
public:
    explicit CLabelMinsa(IApplet* applet);
};

}  // namespace libapdu
