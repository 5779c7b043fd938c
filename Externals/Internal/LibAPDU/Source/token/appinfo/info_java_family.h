// Token information shared by the Java and Minsa applets: each item comes from one GET DATA
// whose answer is a list of SIMPLE-TLV elements, random bytes come from the card at most 32
// at a time, and the FIPS mode is the second byte of a small card file, read once and kept.
#pragma once

#include "appinfo/info_common.h"

namespace libapdu {

struct JavaInfoCommands {
    // CLA and INS of GET DATA; P1 is 01 and P2 names the item.
    u8 getDataCla;
    u8 getDataIns;
    // INS of the random-number command of class 80.
    u8 randomIns;
};

extern const JavaInfoCommands JAVA_INFO_COMMANDS;
extern const JavaInfoCommands MINSA_INFO_COMMANDS;

template <const JavaInfoCommands& Commands>
class CInfoJavaFamily : public CInfoCommon {
public:
    explicit CInfoJavaFamily(IApplet* applet) : CInfoCommon(applet) {}

    bytes rnd(unsigned long long n) override;
    // The first call reads the flag file through the facets' file system; a missing or closed
    // file counts as "not FIPS", a failure of the moment is raised and the flag read again
    // next time. The answer stays until the card is forgotten.
    bool isFips() override;
    // The selector is not used: every one reads the same item.
    bytes version(u8 selector) override;
    bytes id(u8 selector) override;
    u8 color() override;
    u32 memoryFree() override;
    u32 memoryTotal() override;
    // 1: the manufacturing date; anything else: nothing.
    bytes value(u8 n) override;

    bytes ManufacturingDate();

private:
    // The whole answer to GET DATA of one item, its status word checked.
    bytes getData(u8 item);

    // 0x10 not read yet, 0xFF FIPS token, 0x00 not a FIPS token.
    u16 m_fipsState = 0x10;
};

extern template class CInfoJavaFamily<JAVA_INFO_COMMANDS>;
extern template class CInfoJavaFamily<MINSA_INFO_COMMANDS>;

}  // namespace libapdu
