// Token information of the DataStore applet: version, identifier and free memory cut out of
// one status record, the memory figures preferably from the card's application manager.
#pragma once

#include "appinfo/info_common.h"

namespace libapdu {

class CInfoDataStore : public CInfoCommon {
public:
    explicit CInfoDataStore(IApplet* applet);

    bool isFips() override { return false; }
    // `n` is accepted and not looked at: every n gives the same bytes.
    bytes version(u8 n) override;
    bytes id(u8 n) override;
    u8 color() override { return 0xFF; }
    u32 memoryFree() override;
    // 0xFFFFFFFF when the application manager gives no figure.
    u32 memoryTotal() override;

    // The status record (80 30 30 00 00): its 30 or 34 data bytes; 0x6281 for any other length.
    bytes get_status();
};

}  // namespace libapdu
