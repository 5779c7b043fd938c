// Token-label facet of the Vuvizoduv family.
#pragma once

#include "applabel/label_common.h"

namespace libapdu {

class CLabelVuvizoduv : public CLabelCommon {
public:
    explicit CLabelVuvizoduv(IApplet* applet);
};

}  // namespace libapdu
