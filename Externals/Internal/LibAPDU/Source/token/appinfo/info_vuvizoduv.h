// Token-information facet of the Vuvizoduv family: version, identifier and memory figures by
// GET DATA, random bytes by GET CHALLENGE, which gives at most 8 at a time. The card has no
// colour code and no FIPS mode.
#pragma once

#include "appinfo/info_common.h"

namespace libapdu {

class CInfoVuvizoduv : public CInfoCommon {
public:
    explicit CInfoVuvizoduv(IApplet* applet);

    bytes rnd(unsigned long long n) override;
    bool isFips() override { return false; }
    // The selector is accepted and ignored: the card has one version and one identifier.
    bytes version(u8) override;
    bytes id(u8) override;
    u8 color() override { return 0xFF; }
    u32 memoryFree() override;
    u32 memoryTotal() override;

private:
    // GET DATA of one item; the checked answer, status word included.
    bytes getData(u8 cla, u8 p1, u8 p2);
    u32 memory(u8 p2);
};

}  // namespace libapdu
