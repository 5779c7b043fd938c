// Operations of Karo tokens on the hostile card: the counted-path file system with its
// records, descriptors, listings and chunked transfers (each alone and as the provider's
// container walk), the configuration record, the user PIN and the label file.
#include "appinfo/info_karo.h"
#include "hostile.h"
#include "libapdu.helper.h"

namespace {

using hostile::Session;
using libapdu::bytes;
using libapdu::CFileInfo;
using libapdu::path;
using libapdu::u16;
using libapdu::u8;

const u16 KARO = 0x1001;
// Longer than a one-byte Lc can count.
const std::size_t MAX_PATH = 140;
const std::size_t MAX_TRANSFER = 700;
const std::size_t MAX_PIN = 300;

u16 fid(hostile::Input& input) {
    static const u16 KNOWN[] = {0x3F00, 0x8000, 0xAAAA, 0xE00E, 0x0B00, 0xF001, 0x0000, 0x3FFF};
    const std::size_t n = sizeof KNOWN / sizeof KNOWN[0];
    const std::size_t choice = input.choose(n + 1);
    return choice < n ? KNOWN[choice] : input.word();
}

path somePath(hostile::Input& input) {
    path p;
    const std::size_t n = input.byte() % 8 == 0 ? input.byte() % MAX_PATH : input.choose(6);
    for (std::size_t i = 0; i < n; ++i) p.push_back(fid(input));
    return p;
}

CFileInfo someInfo(hostile::Input& input) {
    const u8 type = static_cast<u8>(input.choose(4));
    const u16 size = static_cast<u16>(input.word() % 0x1000);
    const u8 readAccess = input.byte();
    return CFileInfo(type, size, readAccess, input.byte());
}

void select(Session& s) { s.token.fs()->select(somePath(s.input)); }
void create(Session& s) { s.token.fs()->create(fid(s.input), someInfo(s.input)); }
void remove(Session& s) { s.token.fs()->remove(); }
void list(Session& s) { s.token.fs()->list(static_cast<u8>(s.input.choose(3))); }
void info(Session& s) { s.token.fs()->info(); }

void read(Session& s) {
    bytes buffer(s.input.flag() ? s.token.fs()->info().size : s.input.word() % MAX_TRANSFER);
    s.token.fs()->read(buffer, s.input.flag() ? s.input.word() : 0);
}

void write(Session& s) {
    const u16 offset = s.input.flag() ? s.input.word() : 0;
    s.token.fs()->write(s.input.chunk(MAX_TRANSFER), offset);
}

// The bridge's storeFile and readFile on a container, then its removal.
void container(Session& s) {
    const libapdu::CAdapter a = libapdu::TokenToAdapter(&s.token);
    const path dir = {0xE00E, 0x0B00, fid(s.input)};
    libapdu::FileCreatePath(a, dir, libapdu::FileMakeDirInfo(a));
    path file = dir;
    file.push_back(fid(s.input));
    const bytes data = s.input.chunk(MAX_TRANSFER);
    libapdu::FileCreateAndWrite(
        a, file, libapdu::FileMakeFileInfo(a, static_cast<u16>(data.size()), s.input.flag()), data);
    s.token.fs()->select(file);
    libapdu::FileRead(a);
    libapdu::FileDeletePath(a, dir);
}

void config(Session& s) {
    if (auto* info = dynamic_cast<libapdu::CInfoKaro*>(s.token.info())) info->config();
}

void field(Session& s) {
    libapdu::IAppInfo& info = *s.token.info();
    switch (s.input.choose(7)) {
        case 0:
            info.id(s.input.byte());
            break;
        case 1:
            info.version(s.input.byte());
            break;
        case 2:
            info.memoryTotal();
            break;
        case 3:
            info.memoryFree();
            break;
        case 4:
            info.color();
            break;
        case 5:
            info.isFips();
            break;
        default:
            info.rnd(s.input.byte());
    }
}

void pinSelect(Session& s) {
    libapdu::IAppPin& pin = *s.token.pin();
    pin.select(s.input.flag() ? pin.pathUser() : somePath(s.input));
    pin.info();
}

void login(Session& s) { s.token.pin()->login(s.input.chunk(MAX_PIN)); }
void change(Session& s) { s.token.pin()->change(s.input.chunk(MAX_PIN)); }
void logout(Session& s) { s.token.pin()->logout(); }

void labelRead(Session& s) { s.token.label()->read(); }
void labelWrite(Session& s) { s.token.label()->write(s.input.chunk(40)); }

const hostile::Registration registrations[] = {
    {KARO, "karo_change", change},         {KARO, "karo_config", config},
    {KARO, "karo_container", container},   {KARO, "karo_create", create},
    {KARO, "karo_field", field},           {KARO, "karo_info", info},
    {KARO, "karo_label_read", labelRead},  {KARO, "karo_label_write", labelWrite},
    {KARO, "karo_list", list},             {KARO, "karo_login", login},
    {KARO, "karo_logout", logout},         {KARO, "karo_pin_select", pinSelect},
    {KARO, "karo_read", read},             {KARO, "karo_remove", remove},
    {KARO, "karo_select", select},         {KARO, "karo_write", write},
};

}  // namespace
