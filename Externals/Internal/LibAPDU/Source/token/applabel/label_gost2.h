// Token-label facet of the Gost2 family.
#pragma once

#include "applabel/label_common.h"

namespace libapdu {

class CLabelGost2 : public CLabelCommon {
public:
    explicit CLabelGost2(IApplet* applet);
};

}  // namespace libapdu
