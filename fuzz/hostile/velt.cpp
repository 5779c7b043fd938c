// The Velt family's operations on the hostile card: the file system of either generation
// with its volatile marker, the information facet with the reader's control exchanges, and
// the PIN facet with the attempts file, the unblock and the Velt4 FIPS key change over
// secure messaging.
#include "appfs/fs_velt.h"
#include "appinfo/info_velt.h"
#include "apppin/pin_velt.h"
#include "apppin/pin_velt4.h"
#include "hostile.h"
#include "libapdu.helper.h"
#include "libapdu.internal.h"

namespace {

using libapdu::bytes;
using libapdu::path;
using libapdu::u16;
using libapdu::u8;

const u16 VELT = 0x1002;
// Longer than a one-byte Lc carries, and an absolute path as often as a relative one.
const std::size_t MAX_PATH = 140;
const std::size_t MAX_TRANSFER = 700;
const std::size_t MAX_RANDOM = 600;
const std::size_t MAX_PIN = 48;

path pathFrom(hostile::Input& in) {
    path p;
    if (in.flag()) p.push_back(0x3F00);
    const std::size_t n = in.byte() % 8 == 0 ? in.byte() % MAX_PATH : in.byte() % 8;
    for (std::size_t i = 0; i < n; ++i) p.push_back(in.word());
    return p;
}

// One of the facet's PIN paths, or one from the input.
path pinPathFrom(hostile::Session& s) {
    auto* velt = dynamic_cast<libapdu::CPinVelt*>(s.token.pin());
    switch (s.input.choose(5)) {
        case 0:
            return s.token.pin()->pathUser();
        case 1:
            return s.token.pin()->pathAdmin();
        case 2:
            return velt ? velt->pathUser2() : path();
        case 3:
            return velt ? velt->pathEnc() : path();
        default:
            return pathFrom(s.input);
    }
}

void select(hostile::Session& s) { s.token.fs()->select(pathFrom(s.input)); }

void create(hostile::Session& s) {
    const u16 fid = s.input.word();
    const u8 type = s.input.byte() % 4;
    const u16 size = s.input.word();
    const u8 r = s.input.byte();
    s.token.fs()->create(fid, libapdu::CFileInfo(type, size, r, s.input.byte()));
}

void remove(hostile::Session& s) { s.token.fs()->remove(); }

void list(hostile::Session& s) { s.token.fs()->list(s.input.byte() % 4); }

void info(hostile::Session& s) { s.token.fs()->info(); }

void read(hostile::Session& s) {
    const u16 offset = s.input.word();
    bytes buffer(s.input.word() % MAX_TRANSFER, 0);
    s.token.fs()->read(buffer, offset);
}

void write(hostile::Session& s) {
    const u16 offset = s.input.word();
    s.token.fs()->write(bytes(s.input.word() % MAX_TRANSFER, 0x5A), offset);
}

void marker(hostile::Session& s) {
    if (auto* fs = dynamic_cast<libapdu::CFSVelt*>(s.token.fs())) fs->volatile_update();
}

// The bridge's container steps: every level made, a file stored, read back and deleted.
void container(hostile::Session& s) {
    const libapdu::CAdapter a = libapdu::TokenToAdapter(&s.token);
    const path dir = {0xE00E, 0x0B00, s.input.word()};
    libapdu::FileCreatePath(a, dir, libapdu::CFileInfo(2, 0, 0, 0));
    path file = dir;
    file.push_back(s.input.word());
    const libapdu::CFileInfo fileInfo =
        libapdu::FileMakeFileInfo(a, s.input.word() % MAX_TRANSFER, s.input.flag());
    libapdu::FileCreateAndWrite(a, file, fileInfo, bytes(s.input.byte(), 0x11));
    a.fs->select(file);
    libapdu::FileRead(a);
    a.fs->select({0xE00E, 0x0B00});
    a.fs->list(2);
    libapdu::FileDeletePath(a, dir);
}

void random(hostile::Session& s) { s.token.info()->rnd(s.input.word() % MAX_RANDOM); }

void fips(hostile::Session& s) { s.token.info()->isFips(); }

void version(hostile::Session& s) { s.token.info()->version(s.input.byte()); }

void serial(hostile::Session& s) { s.token.info()->id(s.input.byte() % 3); }

void colour(hostile::Session& s) { s.token.info()->color(); }

void memory(hostile::Session& s) {
    if (s.input.flag())
        s.token.info()->memoryFree();
    else
        s.token.info()->memoryTotal();
}

// The reader's control exchanges, their outputs taken from the input.
void reader(hostile::Session& s) {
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

void pinSelect(hostile::Session& s) { s.token.pin()->select(pinPathFrom(s)); }

void login(hostile::Session& s) { s.token.pin()->login(s.input.chunk(MAX_PIN)); }

// What the bridge does: select the user PIN, log in; select it again and change.
void bridgeLogin(hostile::Session& s) {
    libapdu::IAppPin& pin = *s.token.pin();
    pin.select(pin.pathUser());
    pin.login(s.input.chunk(MAX_PIN));
    if (s.input.flag()) {
        pin.select(pin.pathUser());
        pin.change(s.input.chunk(MAX_PIN));
    }
}

void change(hostile::Session& s) { s.token.pin()->change(s.input.chunk(MAX_PIN)); }

void unblock(hostile::Session& s) { s.token.pin()->unblock(s.input.chunk(MAX_PIN)); }

void logout(hostile::Session& s) { s.token.pin()->logout(); }

void pinInfo(hostile::Session& s) { s.token.pin()->info(); }

void challenge(hostile::Session& s) { s.token.pin()->challengeGet(); }

void keys(hostile::Session& s) {
    auto* velt = dynamic_cast<libapdu::CPinVelt*>(s.token.pin());
    if (!velt) return;
    if (s.input.flag())
        velt->keyGen(s.input.chunk(MAX_PIN));
    else
        velt->saltGet();
}

void keySet(hostile::Session& s) {
    auto* velt4 = dynamic_cast<libapdu::CPinVelt4*>(s.token.pin());
    if (!velt4) return;
    const u8 ref = s.input.byte();
    const bytes key = s.input.chunk(40);
    velt4->FipsFinChange(ref, key, s.input.byte() % 3);
}

const hostile::Registration registrations[] = {
    {VELT, "velt_select", select},         {VELT, "velt_create", create},
    {VELT, "velt_remove", remove},         {VELT, "velt_list", list},
    {VELT, "velt_info", info},             {VELT, "velt_read", read},
    {VELT, "velt_write", write},           {VELT, "velt_marker", marker},
    {VELT, "velt_container", container},   {VELT, "velt_random", random},
    {VELT, "velt_fips", fips},             {VELT, "velt_version", version},
    {VELT, "velt_serial", serial},         {VELT, "velt_colour", colour},
    {VELT, "velt_memory", memory},         {VELT, "velt_reader", reader},
    {VELT, "velt_pin_select", pinSelect},  {VELT, "velt_login", login},
    {VELT, "velt_bridge_login", bridgeLogin}, {VELT, "velt_change", change},
    {VELT, "velt_unblock", unblock},       {VELT, "velt_logout", logout},
    {VELT, "velt_pin_info", pinInfo},      {VELT, "velt_challenge", challenge},
    {VELT, "velt_keys", keys},             {VELT, "velt_key_set", keySet},
};

}  // namespace
