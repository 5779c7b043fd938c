#include "appinfo/info_java_family.h"

#include "appfs/fs_common.h"
#include "appinfo/get_data_element.h"

namespace libapdu {

const JavaInfoCommands JAVA_INFO_COMMANDS = {0x00, 0xCA, 0x17};
const JavaInfoCommands MINSA_INFO_COMMANDS = {0x80, 0x02, 0x12};

namespace {

const u8 ITEM_VERSION = 0x11;
const u8 ITEM_TOKEN = 0x07;
const u8 ITEM_FREE_MEMORY = 0x14;
const u8 ITEM_TOTAL_MEMORY = 0x13;
// Inside the token item.
const u8 TAG_ID = 0x01;
const u8 TAG_DATE = 0x04;
const u8 TAG_COLOR = 0x05;

const u8 VALUE_MANUFACTURING_DATE = 1;

// The card hands out at most this many random bytes per command.
const unsigned long long RANDOM_PIECE = 32;

// The flag file, below the application directory; its second byte is the flag.
const path FIPS_NAMEINFO_PATH = {0x000A};

const u16 FIPS_UNKNOWN = 0x10;
const u16 FIPS_YES = 0xFF;
const u16 FIPS_NO = 0x00;

}  // namespace

template <const JavaInfoCommands& Commands>
bytes CInfoJavaFamily<Commands>::getData(u8 item) {
    bytes command;
    command << Commands.getDataCla << Commands.getDataIns << 0x01 << item << 0x00;
    bytes answer(256, 0);
    send(command, answer);
    checkSW(answer);
    return answer;
}

template <const JavaInfoCommands& Commands>
bytes CInfoJavaFamily<Commands>::rnd(unsigned long long n) {
    return randomInPieces(0x80, Commands.randomIns, n, RANDOM_PIECE);
}

template <const JavaInfoCommands& Commands>
bool CInfoJavaFamily<Commands>::isFips() {
    if (m_fipsState == FIPS_UNKNOWN) {
        try {
            IAppFS* fs = applet()->facetsFs();
            fs->select(FIPS_NAMEINFO_PATH);
            // A file too short to hold the flag has none.
            if (fs->info().size < 2) {
                m_fipsState = FIPS_NO;
            } else {
                bytes flag(2, 0);
                fs->read(flag, 0);
                m_fipsState = flag[1] != 0 ? FIPS_YES : FIPS_NO;
            }
        } catch (const IException& e) {
            // A failure of the moment tells nothing: the caller's step fails with it, and the
            // flag is read again next time.
            if (!lastingNoFips(e)) throw;
            m_fipsState = FIPS_NO;
        }
    }
    return m_fipsState == FIPS_YES;
}

template <const JavaInfoCommands& Commands>
bytes CInfoJavaFamily<Commands>::version(u8) {
    return getDataElement(getData(ITEM_VERSION), {ITEM_VERSION});
}

template <const JavaInfoCommands& Commands>
bytes CInfoJavaFamily<Commands>::id(u8) {
    return getDataElement(getData(ITEM_TOKEN), {ITEM_TOKEN, TAG_ID});
}

template <const JavaInfoCommands& Commands>
u8 CInfoJavaFamily<Commands>::color() {
    return static_cast<u8>(getDataNumber(getData(ITEM_TOKEN), {ITEM_TOKEN, TAG_COLOR}));
}

template <const JavaInfoCommands& Commands>
u32 CInfoJavaFamily<Commands>::memoryFree() {
    return getDataNumber(getData(ITEM_FREE_MEMORY), {ITEM_FREE_MEMORY});
}

template <const JavaInfoCommands& Commands>
u32 CInfoJavaFamily<Commands>::memoryTotal() {
    return getDataNumber(getData(ITEM_TOTAL_MEMORY), {ITEM_TOTAL_MEMORY});
}

template <const JavaInfoCommands& Commands>
bytes CInfoJavaFamily<Commands>::value(u8 n) {
    return n == VALUE_MANUFACTURING_DATE ? ManufacturingDate() : bytes();
}

template <const JavaInfoCommands& Commands>
bytes CInfoJavaFamily<Commands>::ManufacturingDate() {
    return getDataElement(getData(ITEM_TOKEN), {ITEM_TOKEN, TAG_DATE});
}

template class CInfoJavaFamily<JAVA_INFO_COMMANDS>;
template class CInfoJavaFamily<MINSA_INFO_COMMANDS>;

}  // namespace libapdu
