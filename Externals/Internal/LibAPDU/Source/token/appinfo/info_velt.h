// Token-information facet of the Velt family: random bytes, version, serial number and
// memory figures by card command, the colour from a card-info file, the FIPS mode from the
// presence of the FIPS name file (asked once), and the token's own identifier and
// configuration block from the card reader's control channel.
#pragma once

#include "appinfo/info_common.h"

namespace libapdu {

class CInfoVelt : public CInfoCommon {
public:
    explicit CInfoVelt(IApplet* applet);

    // Card random bytes, fetched in pieces of at most 240.
    bytes rnd(unsigned long long n) override;
    // Whether 3F00 / 6666 / 5000 / 0002 can be selected; the card is asked once, and again
    // after the card was forgotten, when the file system's selection is put back afterwards
    // (a failure to put it back is raised: the caller's next command would act elsewhere).
    bool isFips() override;
    bytes version(u8 n) override;
    // n = 1: the reader's 4-byte token identifier; any other n: the 6-byte serial number.
    bytes id(u8 n) override;
    // 0xFF when the card-info file cannot be read.
    u8 color() override;
    u32 memoryFree() override;
    u32 memoryTotal() override;

    // Bytes 4 to 7 of the reader's basic-information block, in reverse order; any failure
    // on the way is 0xFACE.
    bytes halvikID();
    bytes readBasicInfo();
    bytes readCfg();

private:
    // A GET DATA 00 CA 01 item 00 answer, status checked, status word removed.
    bytes getData(u8 item);
    // The application directory's memory item, after selecting that directory.
    bytes applicationData(u8 item);
    // One exchange on the reader's control channel into an output of `length` zero bytes;
    // anything but exactly `length` bytes back is 0x6281.
    bytes control(const bytes& command, std::size_t length);

    u16 m_fipsState;
};

}  // namespace libapdu
