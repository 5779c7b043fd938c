// The DataStore family on a hostile card: both file-system layouts (the object store read,
// objects created, rewritten, read and deleted), the provider's container walk, the status
// record's information with the application manager's memory query, and the PINs.
#include <algorithm>

#include "hostile/hostile.h"
#include "libapdu.helper.h"
#include "libapdu.internal.h"

namespace {

using hostile::Input;
using hostile::Session;
using libapdu::bytes;
using libapdu::CFileInfo;
using libapdu::path;
using libapdu::u16;
using libapdu::u8;

const u16 DATASTORE = 0x2205;
// Files of the provider's containers are at most 0x4000 bytes on this family; a little more
// reaches the refusals.
const std::size_t LARGEST_TRANSFER = 0x4100;

// FIDs the family gives meaning to, and a few it refuses, or any word of the input.
u16 fid(Input& in) {
    static const u16 KNOWN[] = {0x3F00, 0xE00E, 0x0B00, 0xCC00, 0xCC01, 0xCC24, 0xF001,
                                0xF003, 0xF007, 0x0001, 0x5000, 0x0000, 0xFFFF};
    const std::size_t n = sizeof KNOWN / sizeof KNOWN[0];
    const std::size_t pick = in.choose(n + 1);
    return pick < n ? KNOWN[pick] : in.word();
}

path somePath(Input& in) {
    path p;
    for (std::size_t i = in.choose(6); i > 0; --i) p.push_back(fid(in));
    return p;
}

CFileInfo someInfo(Input& in) {
    const u8 type = static_cast<u8>(in.choose(3));
    const u16 size = static_cast<u16>(in.word() % (LARGEST_TRANSFER + 1));
    return CFileInfo(type, size, in.byte(), in.byte());
}

void fsSelect(Session& s) { s.token.fs()->select(somePath(s.input)); }

void fsCreate(Session& s) {
    const u16 name = fid(s.input);
    s.token.fs()->create(name, someInfo(s.input));
}

void fsRemove(Session& s) { s.token.fs()->remove(); }

void fsInfo(Session& s) { s.token.fs()->info(); }

void fsList(Session& s) { s.token.fs()->list(static_cast<u8>(s.input.choose(4))); }

void fsRead(Session& s) {
    bytes buffer(s.input.word() % (LARGEST_TRANSFER + 1));
    s.token.fs()->read(buffer, s.input.word());
}

void fsWrite(Session& s) {
    const bytes data = s.input.chunk(LARGEST_TRANSFER);
    s.token.fs()->write(data, s.input.word());
}

void switchLayout(Session& s) { s.token.switchToFileSystem(static_cast<u16>(1 + s.input.choose(2))); }

// The bridge's way with a container file: the missing levels made, the file created, written
// from offset 0 and read back whole.
void containerWalk(Session& s) {
    libapdu::CAdapter adapter = libapdu::TokenToAdapter(&s.token);
    const path container = {0xE00E, 0x0B00, static_cast<u16>(0xCC00 + s.input.choose(0x26))};
    libapdu::FileCreatePath(adapter, container, CFileInfo(2, 0, 0, 0));
    const u16 file = static_cast<u16>(0xF001 + s.input.choose(7));
    const bytes data = s.input.chunk(2048);
    s.token.fs()->select(container);
    s.token.fs()->create(file, libapdu::FileMakeFileInfo(adapter, static_cast<u16>(data.size()),
                                                         s.input.flag()));
    path filePath = container;
    filePath.push_back(file);
    s.token.fs()->select(filePath);
    s.token.fs()->write(data, 0);
    libapdu::FileRead(adapter);
}

void information(Session& s) {
    libapdu::IAppInfo& info = *s.token.info();
    switch (s.input.choose(4)) {
        case 0:
            info.version(s.input.byte());
            break;
        case 1:
            info.id(2);
            break;
        case 2:
            info.memoryFree();
            break;
        default:
            info.memoryTotal();
    }
}

void pinSelect(Session& s) {
    path p;
    for (std::size_t i = s.input.choose(3); i > 0; --i) p.push_back(s.input.word());
    s.token.pin()->select(s.input.flag() ? s.token.pin()->pathUser() : p);
}

void pinLogin(Session& s) {
    bytes pin = s.input.chunk(0x120);
    s.token.pin()->login(pin);
    libapdu::wipe(pin);
}

void pinChange(Session& s) {
    bytes pin = s.input.chunk(0x120);
    s.token.pin()->change(pin);
    libapdu::wipe(pin);
}

void pinLogout(Session& s) { s.token.pin()->logout(); }

const hostile::Registration OPERATIONS[] = {
    {DATASTORE, "datastore container walk", containerWalk},
    {DATASTORE, "datastore fs create", fsCreate},
    {DATASTORE, "datastore fs info", fsInfo},
    {DATASTORE, "datastore fs list", fsList},
    {DATASTORE, "datastore fs read", fsRead},
    {DATASTORE, "datastore fs remove", fsRemove},
    {DATASTORE, "datastore fs select", fsSelect},
    {DATASTORE, "datastore fs write", fsWrite},
    {DATASTORE, "datastore information", information},
    {DATASTORE, "datastore layout", switchLayout},
    {DATASTORE, "datastore pin change", pinChange},
    {DATASTORE, "datastore pin login", pinLogin},
    {DATASTORE, "datastore pin logout", pinLogout},
    {DATASTORE, "datastore pin select", pinSelect},
};

}  // namespace
