// The operations every family's facets take through their common interface, with arguments
// drawn from the input as the family's description says: the file system alone and as the
// provider's container walk, the information queries, the PIN as the bridge and other callers
// use it, the label, and the key objects a finder presents.
#include "hostile.h"
#include "libapdu.helper.h"
#include "libapdu.internal.h"

namespace hostile {

namespace {

using libapdu::bytes;
using libapdu::CFileInfo;
using libapdu::path;
using libapdu::u16;
using libapdu::u8;

// Now and then longer than a one-byte Lc carries and deeper than any applet allows.
const std::size_t LONGEST_PATH = 140;
const std::size_t DEEPEST_USUAL_PATH = 10;
const std::size_t LARGEST_BLOCK = 300;
const std::size_t MOST_SELECTS = 8;
const u16 CONTAINER_DIRECTORY_1 = 0xE00E;
const u16 CONTAINER_DIRECTORY_2 = 0x0B00;

// One of the family's values, or one the input makes up.
template <typename T, typename Any>
T pick(Input& in, const std::vector<T>& known, Any any) {
    if (known.empty()) return any();
    const std::size_t choice = in.choose(known.size() + 1);
    return choice < known.size() ? known[choice] : any();
}

// Data from the input, or a run of filler that reaches long transfers on a short input.
bytes dataFrom(Input& in, std::size_t limit) {
    if (in.flag()) return in.chunk(limit);
    return bytes(in.length(limit), 0x5A);
}

// Runs the call and lets a refusal pass, so that what follows it runs too.
template <typename Call>
void tolerating(Call call) {
    try {
        call();
    } catch (const libapdu::IException&) {
    }
}

// A PIN or key from the input, wiped when the operation is done with it.
struct Secret {
    Secret(Input& in, std::size_t limit) : value(in.chunk(limit)) {}
    ~Secret() { libapdu::wipe(value); }
    bytes value;
};

void fsSelect(Session& s) { s.token.fs()->select(pathFrom(s)); }

void fsCreate(Session& s) {
    const u16 fid = fidFrom(s);
    s.token.fs()->create(fid, fileInfoFrom(s));
}

void fsRemove(Session& s) { s.token.fs()->remove(); }

void fsResize(Session& s) { s.token.fs()->resize(s.input.word()); }

void fsList(Session& s) { s.token.fs()->list(static_cast<u8>(s.input.choose(s.family.listKinds))); }

void fsInfo(Session& s) { s.token.fs()->info(); }

void fsRead(Session& s) {
    libapdu::IAppFS& fs = *s.token.fs();
    // The whole file, as the bridge reads it, or any length.
    bytes buffer(s.input.flag() ? fs.info().size : s.input.length(s.family.largestTransfer));
    fs.read(buffer, s.input.flag() ? s.input.word() : 0);
}

void fsWrite(Session& s) {
    const u16 offset = s.input.flag() ? s.input.word() : 0;
    s.token.fs()->write(dataFrom(s.input, s.family.largestTransfer), offset);
}

// The bridge's container steps: every level made, a file stored and read back, the
// containers listed, the container deleted.
void container(Session& s) {
    Input& in = s.input;
    const libapdu::CAdapter a = libapdu::TokenToAdapter(&s.token);
    const path parent = {CONTAINER_DIRECTORY_1, CONTAINER_DIRECTORY_2};
    path dir = parent;
    dir.push_back(fidFrom(s));
    libapdu::FileCreatePath(a, dir, in.flag() ? libapdu::FileMakeDirInfo(a) : CFileInfo(2, 0, 0, in.byte()));
    path file = dir;
    file.push_back(fidFrom(s));
    const bytes data = dataFrom(in, s.family.largestTransfer);
    const u16 size = in.flag() ? static_cast<u16>(data.size()) : static_cast<u16>(in.word() % (s.family.largestFile + 1));
    libapdu::FileCreateAndWrite(a, file, libapdu::FileMakeFileInfo(a, size, in.flag()), data);
    a.fs->select(file);
    libapdu::FileRead(a);
    if (in.flag()) {
        a.fs->select(parent);
        a.fs->list(2);
    }
    libapdu::FileDeletePath(a, dir);
}

void infoRandom(Session& s) { s.token.info()->rnd(s.input.length(s.family.mostRandom)); }

void infoFips(Session& s) { s.token.info()->isFips(); }

void infoVersion(Session& s) { s.token.info()->version(s.input.byte()); }

void infoId(Session& s) { s.token.info()->id(s.input.mostlyBelow(3)); }

void infoColour(Session& s) { s.token.info()->color(); }

void infoValue(Session& s) { s.token.info()->value(s.input.mostlyBelow(4)); }

void infoMemory(Session& s) {
    if (s.input.flag())
        s.token.info()->memoryFree();
    else
        s.token.info()->memoryTotal();
}

void pinSelect(Session& s) { s.token.pin()->select(pinPathFrom(s)); }

void pinLogin(Session& s) {
    const Secret pin(s.input, s.family.longestPin);
    s.token.pin()->login(pin.value);
}

// What the bridge does: select the user PIN, log in; select it again and change.
void pinBridgeLogin(Session& s) {
    libapdu::IAppPin& pin = *s.token.pin();
    pin.select(pin.pathUser());
    const Secret old(s.input, s.family.longestPin);
    pin.login(old.value);
    if (s.input.flag()) {
        pin.select(pin.pathUser());
        const Secret fresh(s.input, s.family.longestPin);
        pin.change(fresh.value);
    }
}

void pinChange(Session& s) {
    const Secret pin(s.input, s.family.longestPin);
    s.token.pin()->change(pin.value);
}

void pinUnblock(Session& s) {
    const Secret pin(s.input, s.family.longestPin);
    s.token.pin()->unblock(pin.value);
}

void pinLogout(Session& s) { s.token.pin()->logout(); }

// With the text encoding the bridge converts PINs in.
void pinInfo(Session& s) {
    libapdu::IAppPin& pin = *s.token.pin();
    tolerating([&] { pin.encoding(); });
    pin.info();
}

void pinChallenge(Session& s) { s.token.pin()->challengeGet(); }

// With the text encoding the bridge converts labels in.
void labelRead(Session& s) {
    libapdu::IAppLabel& label = *s.token.label();
    tolerating([&] { label.encoding(); });
    label.read();
}

void labelWrite(Session& s) { s.token.label()->write(s.input.chunk(s.family.longestLabel)); }

// A listed key object, one numbered in one of the family's key directories, or any path.
path keyObjectFrom(Session& s) {
    const std::vector<Family::KeyPlace>& places = s.family.keyPlaces;
    const std::size_t choice = s.input.choose(places.size() + 2);
    if (choice == 0) {
        const std::vector<path> listed = s.token.crypto()->list(0);
        if (listed.empty()) return {};
        return listed[s.input.choose(listed.size())];
    }
    if (choice > places.size()) return pathFrom(s);
    const Family::KeyPlace& place = places[choice - 1];
    path object = place.directory;
    object.push_back(s.input.flag() ? static_cast<u16>(place.firstFid | s.input.byte()) : s.input.word());
    return object;
}

void keysList(Session& s) { s.token.crypto()->list(s.input.byte()); }

void keysSelect(Session& s) { s.token.crypto()->select(keyObjectFrom(s)); }

void keysInfo(Session& s) { s.token.crypto()->info(); }

// The block enciphered, which no family does on the card, then deciphered.
void keysDecrypt(Session& s) {
    libapdu::IAppCrypto& crypto = *s.token.crypto();
    const bytes block = s.input.chunk(LARGEST_BLOCK);
    tolerating([&] { crypto.encrypt(block); });
    crypto.decrypt(block);
}

void keysProvider(Session& s) { s.token.crypto()->provider(s.input.flag() ? 0x1001 : s.input.word()); }

// What a caller of the facet does: every listed key selected; the chosen one deciphers a block
// just below its modulus (or one from the input) and signs it.
void keysWalk(Session& s) {
    libapdu::IAppCrypto& crypto = *s.token.crypto();
    const std::vector<path> listed = crypto.list(0);
    for (std::size_t i = 0; i < listed.size() && i < MOST_SELECTS; ++i) {
        try {
            crypto.select(listed[i]);
            const libapdu::CCryptoInfo key = crypto.info();
            bytes block = key.modulus.empty() ? key.certModulus : key.modulus;
            if (!block.empty() && block[0] != 0) --block[0];
            if (!s.input.flag()) block = s.input.chunk(LARGEST_BLOCK);
            crypto.decrypt(block);
            if (s.input.flag() && !listed[i].empty())
                crypto.signUseHashData(static_cast<u8>(listed[i].back() & 0xFF), {}, block);
        } catch (const libapdu::IException&) {
        }
    }
}

}  // namespace

u16 fidFrom(Session& s) {
    Input& in = s.input;
    return pick(in, s.family.fids, [&] { return in.word(); });
}

path pathFrom(Session& s) {
    Input& in = s.input;
    path p = pick(in, s.family.roots, [] { return path(); });
    const std::size_t n =
        in.byte() % 8 == 0 ? in.byte() % LONGEST_PATH : in.byte() % DEEPEST_USUAL_PATH;
    for (std::size_t i = 0; i < n; ++i) p.push_back(fidFrom(s));
    return p;
}

CFileInfo fileInfoFrom(Session& s) {
    Input& in = s.input;
    const Family& f = s.family;
    const u8 type = pick(in, f.fileTypes, [&] { return in.byte(); });
    const u16 size = static_cast<u16>(in.word() % (f.largestFile + 1));
    const u8 readAccess = pick(in, f.accessRights, [&] { return in.byte(); });
    const u8 writeAccess = pick(in, f.accessRights, [&] { return in.byte(); });
    return CFileInfo(type, size, readAccess, writeAccess);
}

path pinPathFrom(Session& s) {
    libapdu::IAppPin& pin = *s.token.pin();
    switch (s.input.choose(5)) {
        case 0:
            return pin.pathUser();
        case 1:
            return pin.pathAdmin();
        case 2:
            return pin.pathGlobal();
        case 3:
            return path();
        default:
            return pathFrom(s);
    }
}

// Another party used the card: the token forgets what it read of it, or also selects its
// applet again, and its next operations read the card afresh from the input.
void cardForget(Session& s) {
    if (s.input.flag())
        s.token.selectAppletAgain();
    else
        s.token.forgetCard();
}

const std::vector<CommonOperation>& commonOperations() {
    static const std::vector<CommonOperation> all = {
        {Family::FILES, "fs_select", fsSelect},
        {Family::FILES, "fs_create", fsCreate},
        {Family::FILES, "fs_remove", fsRemove},
        {Family::FILES, "fs_resize", fsResize},
        {Family::FILES, "fs_list", fsList},
        {Family::FILES, "fs_info", fsInfo},
        {Family::FILES, "fs_read", fsRead},
        {Family::FILES, "fs_write", fsWrite},
        {Family::FILES, "container", container},
        {Family::FILES, "card_forget", cardForget},
        {Family::INFORMATION, "info_random", infoRandom},
        {Family::INFORMATION, "info_fips", infoFips},
        {Family::INFORMATION, "info_version", infoVersion},
        {Family::INFORMATION, "info_id", infoId},
        {Family::INFORMATION, "info_colour", infoColour},
        {Family::INFORMATION, "info_value", infoValue},
        {Family::INFORMATION, "info_memory", infoMemory},
        {Family::PIN, "pin_select", pinSelect},
        {Family::PIN, "pin_login", pinLogin},
        {Family::PIN, "pin_bridge_login", pinBridgeLogin},
        {Family::PIN, "pin_change", pinChange},
        {Family::PIN, "pin_unblock", pinUnblock},
        {Family::PIN, "pin_logout", pinLogout},
        {Family::PIN, "pin_info", pinInfo},
        {Family::PIN, "pin_challenge", pinChallenge},
        {Family::LABEL, "label_read", labelRead},
        {Family::LABEL, "label_write", labelWrite},
        {Family::KEYS, "keys_list", keysList},
        {Family::KEYS, "keys_select", keysSelect},
        {Family::KEYS, "keys_info", keysInfo},
        {Family::KEYS, "keys_decrypt", keysDecrypt},
        {Family::KEYS, "keys_provider", keysProvider},
        {Family::KEYS, "keys_walk", keysWalk},
    };
    return all;
}

}  // namespace hostile
