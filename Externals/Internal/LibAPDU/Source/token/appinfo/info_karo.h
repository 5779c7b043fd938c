// Token-information facet of the Karo family. Everything it knows comes from the card's
// configuration record, read anew for every question: identifier, version, total and free
// memory (little-endian) and colour. The card makes no random numbers for the host and has
// no FIPS mode.
#pragma once

#include "appinfo/info_common.h"

namespace libapdu {

class CInfoKaro : public CInfoCommon {
public:
    explicit CInfoKaro(IApplet* applet);

    bytes rnd(unsigned long long) override { Raise(0xFACE); }
    bool isFips() override { return false; }
    // The selectors are accepted and ignored: the record has one version and one identifier.
    bytes version(u8) override;
    bytes id(u8) override;
    u8 color() override;
    u32 memoryFree() override;
    u32 memoryTotal() override;

    // The whole configuration record: every data byte of the card's answer, at least 19.
    bytes config();
};

}  // namespace libapdu
