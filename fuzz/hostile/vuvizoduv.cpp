// The Vuvizoduv family's operations on the hostile card: selection by path, DF name and FID
// with their FCP answers, creation, removal and resizing, LIST answers of D2 items gathered
// through chaining, chunked reads and writes, and the token information.
#include <vector>

#include "appfs/fs_vuvizoduv.h"
#include "hostile.h"
#include "libapdu.helper.h"

namespace {

using libapdu::bytes;
using libapdu::path;
using libapdu::u16;
using libapdu::u8;

const u16 VUVIZODUV = 0x2101;
// Deeper than a DF name spells and than a SELECT by path carries, both.
const std::size_t MAX_PATH = 130;
const std::size_t MAX_TRANSFER = 700;
const std::size_t MAX_RANDOM = 40;

// Identifiers from the input: relative, from 3F00, or below the home directory.
path pathFrom(hostile::Input& in) {
    path p;
    switch (in.choose(3)) {
        case 1:
            p.push_back(0x3F00);
            break;
        case 2:
            p = libapdu::CFSVuvizoduv::ROZIRA_HOMEDIR;
            break;
    }
    const std::size_t n = in.byte() % 8 == 0 ? in.byte() % MAX_PATH : in.byte() % 10;
    for (std::size_t i = 0; i < n; ++i) p.push_back(in.word());
    return p;
}

libapdu::CFileInfo infoFrom(hostile::Input& in) {
    const u8 type = in.byte();
    const u16 size = in.word();
    const u8 r = in.byte();
    return libapdu::CFileInfo(type, size, r, in.byte());
}

libapdu::CFSVuvizoduv* facet(hostile::Session& s) {
    return dynamic_cast<libapdu::CFSVuvizoduv*>(s.token.fs());
}

void select(hostile::Session& s) { s.token.fs()->select(pathFrom(s.input)); }

void selectByName(hostile::Session& s) { s.token.fs()->selectByName(pathFrom(s.input)); }

void selectByFid(hostile::Session& s) { s.token.fs()->selectByFID(s.input.word()); }

void selectSimple(hostile::Session& s) {
    if (auto* fs = facet(s)) fs->selectSimple(pathFrom(s.input));
}

void selectName(hostile::Session& s) {
    if (auto* fs = facet(s)) fs->selectName(pathFrom(s.input));
}

void create(hostile::Session& s) {
    const u16 fid = s.input.word();
    s.token.fs()->create(fid, infoFrom(s.input));
}

void createSimple(hostile::Session& s) {
    const u16 fid = s.input.word();
    if (auto* fs = facet(s)) fs->createSimple(fid, infoFrom(s.input));
}

void remove(hostile::Session& s) { s.token.fs()->remove(); }

void removeSimple(hostile::Session& s) {
    if (auto* fs = facet(s)) fs->removeSimple();
}

void resize(hostile::Session& s) { s.token.fs()->resize(s.input.word()); }

void list(hostile::Session& s) { s.token.fs()->list(s.input.byte() % 5); }

void listSimple(hostile::Session& s) {
    if (auto* fs = facet(s)) fs->listSimple(s.input.byte() % 5);
}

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

void loginType(hostile::Session& s) {
    if (auto* fs = facet(s)) fs->setLoginType(s.input.byte());
}

// The bridge's container steps: every level made, a file stored, read back and deleted.
void container(hostile::Session& s) {
    const libapdu::CAdapter a = libapdu::TokenToAdapter(&s.token);
    const path dir = {0xE00E, 0x0B00, s.input.word()};
    const libapdu::CFileInfo dirInfo(2, 0, 0, s.input.byte());
    libapdu::FileCreatePath(a, dir, dirInfo);
    path file = dir;
    file.push_back(s.input.word());
    const libapdu::CFileInfo fileInfo(1, s.input.word() % MAX_TRANSFER, 0, 0);
    const bytes data(s.input.byte(), 0x11);
    libapdu::FileCreateAndWrite(a, file, fileInfo, data);
    a.fs->select(file);
    libapdu::FileRead(a);
    libapdu::FileDeletePath(a, dir);
}

void random(hostile::Session& s) { s.token.info()->rnd(s.input.byte() % MAX_RANDOM); }

void version(hostile::Session& s) { s.token.info()->version(s.input.byte()); }

void serial(hostile::Session& s) { s.token.info()->id(2); }

void memory(hostile::Session& s) {
    if (s.input.flag())
        s.token.info()->memoryFree();
    else
        s.token.info()->memoryTotal();
}

const hostile::Registration registrations[] = {
    {VUVIZODUV, "vuvizoduv_container", container},
    {VUVIZODUV, "vuvizoduv_create", create},
    {VUVIZODUV, "vuvizoduv_create_simple", createSimple},
    {VUVIZODUV, "vuvizoduv_info", info},
    {VUVIZODUV, "vuvizoduv_list", list},
    {VUVIZODUV, "vuvizoduv_list_simple", listSimple},
    {VUVIZODUV, "vuvizoduv_login_type", loginType},
    {VUVIZODUV, "vuvizoduv_memory", memory},
    {VUVIZODUV, "vuvizoduv_random", random},
    {VUVIZODUV, "vuvizoduv_read", read},
    {VUVIZODUV, "vuvizoduv_remove", remove},
    {VUVIZODUV, "vuvizoduv_remove_simple", removeSimple},
    {VUVIZODUV, "vuvizoduv_resize", resize},
    {VUVIZODUV, "vuvizoduv_select", select},
    {VUVIZODUV, "vuvizoduv_select_by_fid", selectByFid},
    {VUVIZODUV, "vuvizoduv_select_by_name", selectByName},
    {VUVIZODUV, "vuvizoduv_select_name", selectName},
    {VUVIZODUV, "vuvizoduv_select_simple", selectSimple},
    {VUVIZODUV, "vuvizoduv_serial", serial},
    {VUVIZODUV, "vuvizoduv_version", version},
    {VUVIZODUV, "vuvizoduv_write", write},
};

}  // namespace
