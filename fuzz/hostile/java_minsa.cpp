// The Java and Minsa families' operations on the hostile card (file system, information, PIN
// with its FIPS key change over secure messaging, the volatile marker), and the card
// manager's information records.
#include "appfs/fs_java.h"
#include "appfs/fs_minsa.h"
#include "hostile.h"
#include "libapdu.helper.h"
#include "libapdu.internal.h"
#include "apppin/pin_java.h"
#include "apppin/pin_minsa.h"

namespace {

using libapdu::bytes;
using libapdu::path;
using libapdu::u16;
using libapdu::u8;

const u16 JAVA = 0x2001;
const u16 JAVA_MANAGER = 0x2002;
const u16 MINSA = 0x2204;
// Longer than a one-byte Lc carries and deeper than the applets allow, both.
const std::size_t MAX_PATH = 140;
const std::size_t MAX_TRANSFER = 700;
const std::size_t MAX_RANDOM = 100;
const std::size_t MAX_PIN = 48;

// Identifiers from the input: relative to 6666/5000, or from 3F00.
path pathFrom(hostile::Input& in) {
    path p;
    if (in.flag()) p.push_back(0x3F00);
    const std::size_t n = in.byte() % 8 == 0 ? in.byte() % MAX_PATH : in.byte() % 8;
    for (std::size_t i = 0; i < n; ++i) p.push_back(in.word());
    return p;
}

libapdu::CFileInfo infoFrom(hostile::Input& in) {
    const u8 type = in.byte() % 4;
    const u16 size = in.word();
    const u8 r = in.byte();
    return libapdu::CFileInfo(type, size, r, in.byte());
}

// One of the facet's own PIN paths, or one from the input.
path pinPathFrom(hostile::Session& s) {
    libapdu::IAppPin& pin = *s.token.pin();
    switch (s.input.choose(4)) {
        case 0:
            return pin.pathUser();
        case 1:
            return pin.pathAdmin();
        case 2:
            return pin.pathGlobal();
        default:
            return pathFrom(s.input);
    }
}

// The facet's own members, whichever of the two families the token holds.
template <typename Call>
void onPinFacet(hostile::Session& s, Call call) {
    if (auto* java = dynamic_cast<libapdu::CPinJava*>(s.token.pin())) call(*java);
    if (auto* minsa = dynamic_cast<libapdu::CPinMinsa*>(s.token.pin())) call(*minsa);
}

void select(hostile::Session& s) { s.token.fs()->select(pathFrom(s.input)); }

void create(hostile::Session& s) {
    const u16 fid = s.input.word();
    s.token.fs()->create(fid, infoFrom(s.input));
}

void remove(hostile::Session& s) { s.token.fs()->remove(); }

void resize(hostile::Session& s) { s.token.fs()->resize(s.input.word()); }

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
    if (auto* java = dynamic_cast<libapdu::CFSJava*>(s.token.fs())) java->volatile_update();
    if (auto* minsa = dynamic_cast<libapdu::CFSMinsa*>(s.token.fs())) minsa->volatile_update();
}

// The bridge's container steps: every level made, a file stored, read back and deleted.
void container(hostile::Session& s) {
    const libapdu::CAdapter a = libapdu::TokenToAdapter(&s.token);
    const path dir = {0xE00E, 0x0B00, s.input.word()};
    libapdu::FileCreatePath(a, dir, libapdu::FileMakeDirInfo(a));
    path file = dir;
    file.push_back(s.input.word());
    const libapdu::CFileInfo fileInfo = libapdu::FileMakeFileInfo(a, s.input.word() % MAX_TRANSFER, s.input.flag());
    libapdu::FileCreateAndWrite(a, file, fileInfo, bytes(s.input.byte(), 0x11));
    a.fs->select(file);
    libapdu::FileRead(a);
    libapdu::FileDeletePath(a, dir);
}

void random(hostile::Session& s) { s.token.info()->rnd(s.input.byte() % MAX_RANDOM); }

void fips(hostile::Session& s) { s.token.info()->isFips(); }

void version(hostile::Session& s) { s.token.info()->version(s.input.byte()); }

void serial(hostile::Session& s) { s.token.info()->id(2); }

void colour(hostile::Session& s) { s.token.info()->color(); }

void value(hostile::Session& s) { s.token.info()->value(s.input.byte() % 4); }

void memory(hostile::Session& s) {
    if (s.input.flag())
        s.token.info()->memoryFree();
    else
        s.token.info()->memoryTotal();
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

void keySet(hostile::Session& s) {
    onPinFacet(s, [&](auto& pin) { pin.FipsFinChange(s.input.byte(), s.input.chunk(40)); });
}

void keyGen(hostile::Session& s) {
    onPinFacet(s, [&](auto& pin) { pin.keyGen(s.input.chunk(MAX_PIN)); });
}

void secondUser(hostile::Session& s) {
    onPinFacet(s, [&](auto& pin) { pin.select(pin.pathUser2()); });
}

// The Java and Minsa applets take the same operations.
struct BothFamilies {
    BothFamilies(const char* name, hostile::Operation operation)
        : java(JAVA, name, operation), minsa(MINSA, name, operation) {}
    hostile::Registration java;
    hostile::Registration minsa;
};

const BothFamilies registrations[] = {
    {"java_minsa_select", select},         {"java_minsa_create", create},
    {"java_minsa_remove", remove},         {"java_minsa_resize", resize},
    {"java_minsa_list", list},             {"java_minsa_info", info},
    {"java_minsa_read", read},             {"java_minsa_write", write},
    {"java_minsa_marker", marker},         {"java_minsa_container", container},
    {"java_minsa_random", random},         {"java_minsa_fips", fips},
    {"java_minsa_version", version},       {"java_minsa_serial", serial},
    {"java_minsa_colour", colour},         {"java_minsa_value", value},
    {"java_minsa_memory", memory},         {"java_minsa_pin_select", pinSelect},
    {"java_minsa_login", login},           {"java_minsa_bridge_login", bridgeLogin},
    {"java_minsa_change", change},         {"java_minsa_unblock", unblock},
    {"java_minsa_logout", logout},         {"java_minsa_pin_info", pinInfo},
    {"java_minsa_challenge", challenge},   {"java_minsa_key_set", keySet},
    {"java_minsa_key_gen", keyGen},        {"java_minsa_second_user", secondUser},
};

const hostile::Registration managerRegistrations[] = {
    {JAVA_MANAGER, "java_manager_version", version},
    {JAVA_MANAGER, "java_manager_id", serial},
    {JAVA_MANAGER, "java_manager_value", value},
};

}  // namespace
