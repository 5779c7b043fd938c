// Token-label facet of the Gost family.
#pragma once

#include "applabel/label_common.h"

namespace libapdu {

class CLabelGost : public CLabelCommon {
public:
    explicit CLabelGost(IApplet* applet);
};

}  // namespace libapdu
