// Token information of the Gost applet: version, identifier and free memory cut out of one
// status record, and random bytes made by the card.
#pragma once

#include "appinfo/info_common.h"

namespace libapdu {

class CInfoGost : public CInfoCommon {
public:
    explicit CInfoGost(IApplet* applet);

    // `n` random bytes in one command; a count beyond the command's two-byte field is
    // refused (0x6B00) before anything is sent.
    bytes rnd(unsigned long long n) override;
    bool isFips() override { return false; }
    // `n` is accepted and not looked at: every n gives the same bytes.
    bytes version(u8 n) override;
    bytes id(u8 n) override;
    u8 color() override { return 0xFF; }
    u32 memoryFree() override;
    u32 memoryTotal() override { return 0xFFFFFFFFu; }

    // The first 24 data bytes of the status record (80 15 10 00 01 01), as the card sent
    // them (16-bit fields big-endian); 0x6281 for fewer. Further bytes are ignored.
    bytes get_status();
};

}  // namespace libapdu
