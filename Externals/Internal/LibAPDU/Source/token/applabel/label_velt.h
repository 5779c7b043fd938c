// Token-label facet of the Velt family.
#pragma once

#include "applabel/label_common.h"

namespace libapdu {

class CLabelVelt : public CLabelCommon {
public:
    explicit CLabelVelt(IApplet* applet);
};

}  // namespace libapdu
