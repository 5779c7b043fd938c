// The Vuvizoduv family on the hostile card: its common operations (selection by path with its
// FCP answers, creation, removal and resizing, LIST answers of D2 items gathered through
// chaining, chunked reads and writes, the token information, the PIN, the space-padded label
// and the key objects), and what only it does: selection by DF name and FID, the simple forms
// of the file-system commands, and the login type.
#include "appcry/cry_vuvizoduv.h"
#include "appfs/fs_vuvizoduv.h"
#include "hostile.h"

namespace {

using hostile::Family;
using hostile::Session;

const libapdu::u16 VUVIZODUV = 0x2101;

Family vuvizoduv() {
    Family f;
    // From 3F00, or below the home directory.
    f.roots = {{0x3F00}, libapdu::CFSVuvizoduv::ROZIRA_HOMEDIR};
    // The card takes any type byte.
    f.fileTypes.clear();
    f.listKinds = 5;
    // Past what one-byte lengths carry.
    f.longestPin = 300;
    f.mostRandom = 40;
    // Private key objects 02xx and public objects 84xx.
    f.keyPlaces = {{libapdu::PATH_PKCS_PRIVATE, 0x0200}, {libapdu::PATH_PKCS_PUBLIC, 0x8400}};
    return f;
}

libapdu::CFSVuvizoduv* facet(Session& s) { return dynamic_cast<libapdu::CFSVuvizoduv*>(s.token.fs()); }

void selectByName(Session& s) { s.token.fs()->selectByName(hostile::pathFrom(s)); }

void selectByFid(Session& s) { s.token.fs()->selectByFID(s.input.word()); }

void selectSimple(Session& s) {
    if (auto* fs = facet(s)) fs->selectSimple(hostile::pathFrom(s));
}

void selectName(Session& s) {
    if (auto* fs = facet(s)) fs->selectName(hostile::pathFrom(s));
}

void createSimple(Session& s) {
    const libapdu::u16 fid = s.input.word();
    if (auto* fs = facet(s)) fs->createSimple(fid, hostile::fileInfoFrom(s));
}

void removeSimple(Session& s) {
    if (auto* fs = facet(s)) fs->removeSimple();
}

void listSimple(Session& s) {
    if (auto* fs = facet(s)) fs->listSimple(static_cast<libapdu::u8>(s.input.choose(s.family.listKinds)));
}

void loginType(Session& s) {
    if (auto* fs = facet(s)) fs->setLoginType(s.input.byte());
}

const hostile::Common COMMON(VUVIZODUV, "vuvizoduv", vuvizoduv);

const hostile::Registration registrations[] = {
    {VUVIZODUV, "vuvizoduv_create_simple", createSimple},
    {VUVIZODUV, "vuvizoduv_list_simple", listSimple},
    {VUVIZODUV, "vuvizoduv_login_type", loginType},
    {VUVIZODUV, "vuvizoduv_remove_simple", removeSimple},
    {VUVIZODUV, "vuvizoduv_select_by_fid", selectByFid},
    {VUVIZODUV, "vuvizoduv_select_by_name", selectByName},
    {VUVIZODUV, "vuvizoduv_select_name", selectName},
    {VUVIZODUV, "vuvizoduv_select_simple", selectSimple},
};

}  // namespace
