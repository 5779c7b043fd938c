// Token-information facet of the card manager of Java tokens: the operating system's
// release level from the card production life-cycle data, an identifier (element 46) and
// one further value (element 01).
#pragma once

#include "appinfo/info_common.h"

namespace libapdu {

class CInfoJavaManager : public CInfoCommon {
public:
    explicit CInfoJavaManager(IApplet* applet);

    // Two bytes of the life-cycle data: answer byte 12, then byte 11. Every selector reads
    // the same.
    bytes version(u8 selector) override;
    // The value of element 46; every selector reads the same.
    bytes id(u8 selector) override;
    // 2: the value of element 01; anything else: nothing.
    bytes value(u8 n) override;

private:
    // The whole answer to one GET DATA, its status word checked.
    bytes getData(u8 cla, u8 p1, u8 p2);
};

}  // namespace libapdu
