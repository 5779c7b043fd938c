// Token-information facet of the card manager of Java tokens.
#pragma once

#include "appinfo/info_common.h"

namespace libapdu {

class CInfoJavaManager : public CInfoCommon {
public:
    explicit CInfoJavaManager(IApplet* applet);

    // Two bytes of the card's production life-cycle data: answer byte 12, then byte 11.
    bytes version(u8 selector) override;
};

}  // namespace libapdu
