// Karo tokens on the hostile card: their common operations (the counted-path file system with
// its records, descriptors, listings and chunked transfers, each alone and as the provider's
// container walk; the information fields, the user PIN and the label file), and the
// configuration record.
#include "appinfo/info_karo.h"
#include "hostile.h"

namespace {

using hostile::Family;
using hostile::Session;

const libapdu::u16 KARO = 0x1001;

Family karo() {
    Family f;
    f.groups = Family::ALL & ~Family::KEYS;
    f.fids = {0x3F00, 0x8000, 0xAAAA, 0xE00E, 0x0B00, 0xF001, 0x0000, 0x3FFF};
    f.largestFile = 0x0FFF;
    f.longestPin = 300;
    f.listKinds = 3;
    return f;
}

void config(Session& s) {
    if (auto* info = dynamic_cast<libapdu::CInfoKaro*>(s.token.info())) info->config();
}

const hostile::Common COMMON(KARO, "karo", karo);
const hostile::Registration CONFIG(KARO, "karo_config", config);

}  // namespace
