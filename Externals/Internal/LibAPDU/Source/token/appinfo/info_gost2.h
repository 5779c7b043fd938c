// Token-information facet of the Gost2 family. The applet keeps its descriptive data in
// numbered records that one GET command reads by tag, each of a fixed length; the facet
// reads them afresh at every call and keeps nothing.
#pragma once

#include "appinfo/info_common.h"

namespace libapdu {

class CInfoGost2 : public CInfoCommon {
public:
    explicit CInfoGost2(IApplet* applet);

    // Exactly `count` random bytes of the card, 32 per command.
    bytes rnd(unsigned long long count) override;
    bool isFips() override { return false; }
    // Bytes 0 to 2 of the applet's record 00, whatever the kind asked for.
    bytes version(u8 kind) override;
    // The last 8 bytes of record 00, whatever the kind asked for.
    bytes id(u8 kind) override;
    u8 color() override { return 0xFF; }
    u32 memoryFree() override;
    u32 memoryTotal() override { return 0xFFFFFFFF; }
    bool isMorvaneSMSupport() override;
    // The 29-byte secure-messaging information of slot 1 to 4.
    bytes getMorvaneSMInfo(u8 slot) override;
    void setMorvaneSMInfo(const bytes& a, u8 b, const bytes& c, const bytes& d, u8 mode) override;

    // One information record, checked against the length its tag has. Tags 01 (the label,
    // which the label facet reads), 08 (per slot), 0A and above 0B raise 0x6B00 unsent.
    bytes get_info(u8 tag);
};

}  // namespace libapdu
