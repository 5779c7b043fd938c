// The Velt family on the hostile card: its common operations (the file system of either
// generation, information, PIN, the name files as label, and the key objects the finder
// pairs), and what only Velt tokens do: the volatile markers, the reader's control exchanges,
// the second user's and the encryption PIN, the key generation and salt, and the Velt4 FIPS
// key change over secure messaging.
#include "appfs/fs_velt.h"
#include "appinfo/info_velt.h"
#include "applabel/label_velt.h"
#include "apppin/pin_velt.h"
#include "apppin/pin_velt4.h"
#include "hostile.h"

namespace {

using hostile::Family;
using hostile::Session;
using libapdu::bytes;
using libapdu::u8;

const libapdu::u16 VELT = 0x1002;
const std::size_t MAX_PIN = 48;
// Past the key-change data a FIPS key reference takes.
const std::size_t MAX_KEY = 40;

Family velt() {
    Family f;
    f.longestPin = MAX_PIN;
    f.mostRandom = 600;
    // The CAPI key files 1xxx, the object store's key files 05xx and the certificate files.
    f.keyPlaces = {{{0x3F00, 0x6666, 0x6000}, 0x1000},
                   {{0x3F00, 0x6666, 0x5000, 0x0201}, 0x0500},
                   {{0x3F00, 0x6666, 0x1002}, 0x0000}};
    return f;
}

libapdu::CPinVelt* pinFacet(Session& s) { return dynamic_cast<libapdu::CPinVelt*>(s.token.pin()); }

void marker(Session& s) {
    if (auto* fs = dynamic_cast<libapdu::CFSVelt*>(s.token.fs())) fs->volatile_update();
}

void labelMarker(Session& s) {
    if (auto* label = dynamic_cast<libapdu::CLabelVelt*>(s.token.label())) label->volatile_update();
}

// The reader's control exchanges, their outputs taken from the input.
void reader(Session& s) {
    auto* velt = dynamic_cast<libapdu::CInfoVelt*>(s.token.info());
    if (!velt) return;
    switch (s.input.choose(3)) {
        case 0:
            velt->halvikID();
            break;
        case 1:
            velt->readBasicInfo();
            break;
        default:
            velt->readCfg();
    }
}

// The PINs only Velt tokens have.
void pinSelectOwn(Session& s) {
    auto* velt = pinFacet(s);
    if (!velt) return;
    velt->select(s.input.flag() ? velt->pathUser2() : velt->pathEnc());
}

void keys(Session& s) {
    auto* velt = pinFacet(s);
    if (!velt) return;
    if (s.input.flag())
        velt->keyGen(s.input.chunk(MAX_PIN));
    else
        velt->saltGet();
}

void keySet(Session& s) {
    auto* velt4 = dynamic_cast<libapdu::CPinVelt4*>(s.token.pin());
    if (!velt4) return;
    const u8 ref = s.input.byte();
    const bytes key = s.input.chunk(MAX_KEY);
    velt4->FipsFinChange(ref, key, s.input.byte() % 3);
}

const hostile::Common COMMON(VELT, "velt", velt);

const hostile::Registration registrations[] = {
    {VELT, "velt_marker", marker},
    {VELT, "velt_label_marker", labelMarker},
    {VELT, "velt_reader", reader},
    {VELT, "velt_pin_select_own", pinSelectOwn},
    {VELT, "velt_keys", keys},
    {VELT, "velt_key_set", keySet},
};

}  // namespace
