// Token-label facet of the Karo family.
#pragma once

#include "applabel/label_common.h"

namespace libapdu {

class CLabelKaro : public CLabelCommon {
public:
    explicit CLabelKaro(IApplet* applet);
};

}  // namespace libapdu
