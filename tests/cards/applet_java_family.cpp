/*
 * Gives the Java-family applets a file system, PIN keys, data items and command routing, with a
 * JavaCardCommands table choosing the CLA/INS bytes so one set of handlers serves several cards.
 * Each command first passes through the secure-messaging layer in process(), which notes whether
 * CLA bit 04 marked it protected and then dispatches the unwrapped command. Handlers act on
 * m_current, which selectFile sets and an applet SELECT resets to the root. Access bytes name a
 * PIN reference that must be verified, with 00 meaning free. Construction personalises the card:
 * it makes directory 6666/5000 holding flag, salt and label files, then derives PIN keys from the
 * default PINs and that salt.
 */
#include "cards/applet_java_family.h"

#include "cards/applet_java_keys.h"
#include "cards/sm_card_crypto.h"
#include "cards/sm_card_tlv.h"

namespace simcards {

using libapdu::bytes;
using libapdu::path;
using libapdu::u16;
using libapdu::u8;

namespace {

// Full path of the application directory; the salt, flag and label files live here, and it is the
// home of the user PINs.
const path APPLICATION_DIR = {0x6666, 0x5000};
const path MANAGER_DIR = {0x6666};
const u16 FIPS_FLAG_FILE = 0x000A;
const u16 SALT_FILE = 0x000F;
const u16 LABEL_FILE = 0x0002;
// Salt length; salt() falls back to a zero-filled buffer of this size when the salt file is
// missing or short.
const std::size_t SALT_LENGTH = 20;
const std::size_t CAPACITY = 32768;

// Simple-TLV tags used in command and answer data; the kind element holds 01 for a directory and
// 02 for a file.
const u8 TAG_KIND = 0x01;
const u8 TAG_FID = 0x02;
const u8 TAG_SIZE = 0x03;
const u8 TAG_ACCESS = 0x04;
const u8 TAG_START = 0x09;
const u8 TAG_FIDS = 0x0A;
const u8 TAG_MORE = 0x0B;
const u8 TAG_OFFSET = 0x0E;
const u8 TAG_DATA = 0x10;
const u8 KIND_DIRECTORY = 0x01;
const u8 KIND_FILE = 0x02;

// At most 100 FIDs per LIST answer. Created or resized files must stay below 0x8000 bytes. A
// marker is 16 bytes.
const std::size_t PAGE = 100;
const std::size_t SIZE_LIMIT = 0x8000;
const std::size_t MARKER_LENGTH = 16;

// GET DATA item tags: version and token live in m_items, while free and total are computed from
// the file store on each request.
const u8 ITEM_VERSION = 0x11;
const u8 ITEM_TOKEN = 0x07;
const u8 ITEM_FREE = 0x14;
const u8 ITEM_TOTAL = 0x13;

bytes pinBytes(const std::string& text) { return bytes(text.begin(), text.end()); }

// Low 16 bits of v, big-endian: 0x1234 gives 12 34.
bytes word(std::size_t v) { return {static_cast<u8>(v >> 8), static_cast<u8>(v & 0xFF)}; }

bytes quad(std::size_t v) {
    return {static_cast<u8>(v >> 24), static_cast<u8>(v >> 16), static_cast<u8>(v >> 8),
            static_cast<u8>(v & 0xFF)};
}

// Big-endian bytes to an integer, so 01 00 gives 256 and an empty value gives 0.
std::size_t number(const bytes& v) {
    std::size_t n = 0;
    for (u8 b : v) n = n << 8 | b;
    return n;
}

// FIDs that create refuses with 6A80.
bool reserved(u16 fid) { return fid == 0x0000 || fid == 0xFFFF || fid == 0x3FFF || fid == 0x3F00; }

// The elements of a command's data, each of the tags asked for present exactly with one of
// the lengths allowed; 0 allows any length.
bool fields(const bytes& data, std::vector<SimpleTlv>& out,
            std::initializer_list<std::pair<u8, std::size_t>> wanted) {
    // Tags beyond those asked for are allowed; a parse failure or any missing or wrongly sized
    // wanted tag rejects the whole body.
    if (!parseSimpleTlv(data, out)) return false;
    for (const auto& w : wanted) {
        const SimpleTlv* e = findTlv(out, w.first);
        if (!e || (w.second != 0 && e->value.size() != w.second)) return false;
    }
    return true;
}

// The SELECT answer: kind, the current data size as two bytes, and the access bytes.
bytes fcp(const JavaCardFile& object) {
    bytes out;
    appendSimpleTlv(out, TAG_KIND, {object.directory ? KIND_DIRECTORY : KIND_FILE});
    appendSimpleTlv(out, TAG_SIZE, word(object.data.size()));
    appendSimpleTlv(out, TAG_ACCESS, object.access);
    return out;
}

}  // namespace

JavaFamilyApplet::JavaFamilyApplet(bytes aid, const JavaCardCommands& commands, bool fips)
    : SimulatedApplet(std::move(aid)),
      m_commands(commands),
      m_fips(fips),
      m_files(CAPACITY),
      m_current(&m_files.root()),
      m_sm(commands.randomIns) {
    // A FIPS card opens its secure messaging only with the keys of a login.
    if (m_fips) m_sm.setSessionKeys({});
    // Personalisation runs before any route is bound; it needs m_fips and m_commands already set.
    personalise();

    const JavaCardCommands& c = commands;
    // Wraps a member-function pointer in a lambda holding this. The resize, unblock and public-key
    // commands are bound only when their INS is nonzero.
    auto route = [this](u8 cla, u8 ins, Response (JavaFamilyApplet::*handler)(const Command&)) {
        on(cla, ins, [this, handler](const Command& command) { return (this->*handler)(command); });
    };
    route(c.selectCla, c.selectIns, &JavaFamilyApplet::selectFile);
    route(c.createCla, c.createIns, &JavaFamilyApplet::create);
    route(c.deleteCla, c.deleteIns, &JavaFamilyApplet::remove);
    route(0x80, c.listIns, &JavaFamilyApplet::list);
    route(0x80, c.readIns, &JavaFamilyApplet::read);
    route(0x80, c.writeIns, &JavaFamilyApplet::write);
    if (c.resizeIns) route(0x80, c.resizeIns, &JavaFamilyApplet::resize);
    route(0x80, c.markerIns, &JavaFamilyApplet::marker);
    route(c.getDataCla, c.getDataIns, &JavaFamilyApplet::getData);
    route(0x80, c.randomIns, &JavaFamilyApplet::random);
    route(0x80, c.statusIns, &JavaFamilyApplet::pinState);
    route(0x80, c.loginIns, &JavaFamilyApplet::login);
    route(0x80, c.changeIns, &JavaFamilyApplet::change);
    if (c.unblockIns) route(0x80, c.unblockIns, &JavaFamilyApplet::unblock);
    if (c.publicKeyIns) route(0x80, c.publicKeyIns, &JavaFamilyApplet::publicKey);
    route(0x80, c.decipherIns, &JavaFamilyApplet::decipher);
}

JavaFamilyApplet::~JavaFamilyApplet() {
    // Key material and the challenge are wiped before the applet goes away.
    for (auto& entry : m_pins) cleanse(entry.second.key);
    cleanse(m_challenge);
}

void JavaFamilyApplet::personalise() {
    // Creates 6666 under the root and 5000 under it, each with 5 access bytes of 00, so both are
    // free to everyone.
    JavaCardFile& manager = m_files.add(m_files.root(), MANAGER_DIR[0], true, 0, bytes(5, 0));
    JavaCardFile& app = m_files.add(manager, APPLICATION_DIR[1], true, 0, bytes(5, 0));
    // Readable by anyone, written by the administrator.
    const bytes guarded = {0x00, ADMIN, ADMIN, ADMIN, ADMIN};
    m_files.add(app, FIPS_FLAG_FILE, false, 2, guarded).data[1] = m_fips ? 0x01 : 0x00;
    // The salt is fresh random bytes for each applet, so derived PIN keys differ between instances
    // even for the same PIN.
    m_files.add(app, SALT_FILE, false, SALT_LENGTH, guarded).data = randomBytes(SALT_LENGTH);
    // The token's label: readable by anyone, written by the user.
    const std::string label = "Token";
    m_files.add(app, LABEL_FILE, false, label.size(), {0x00, USER, USER, USER, USER}).data =
        bytes(label.begin(), label.end());

    // With adminInManagerDirectory the administrator PIN lives in 6666 with a key that does not
    // use the salt; otherwise it lives in 6666/5000 and is derived from the salt like the user
    // PIN.
    const bool javaAdmin = m_commands.adminInManagerDirectory;
    definePinKeys(ADMIN, javaAdmin ? MANAGER_DIR : APPLICATION_DIR, pinBytes(DEFAULT_ADMIN_PIN),
                  javaAdmin);
    setUserPin(DEFAULT_USER_PIN);
    if (m_fips) {
        // The second user PIN starts with keys of a secret nobody knows.
        const bytes unknown = randomBytes(SALT_LENGTH);
        definePinKeys(USER2, APPLICATION_DIR, unknown, false);
    }

    m_items[ITEM_VERSION] = {0x01, 0x05};
    bytes token;
    appendSimpleTlv(token, 0x01, {0x4A, 0x41, 0x56, 0x41, 0x00, 0x00, 0x12, 0x34});
    appendSimpleTlv(token, 0x04, {0x20, 0x24, 0x03, 0x15});
    appendSimpleTlv(token, 0x05, {0x03});
    m_items[ITEM_TOKEN] = token;
}

void JavaFamilyApplet::definePinKeys(u8 ref, const path& home, const bytes& pin, bool adminKey) {
    // The administrator key fills a single entry. Other PINs fill one entry with diversifier 3 on
    // a plain card, or on a FIPS card five entries ref to ref+4 with diversifiers 0 to 4.
    if (adminKey) {
        JavaCardPin& entry = m_pins[ref];
        entry.home = home;
        entry.key = javaCardAdminKey(pin);
        entry.triesLeft = entry.triesMax = TRIES;
        return;
    }
    const bytes s = salt();
    // A plain card keeps the key of diversifier 3; a FIPS card the five of r to r+4.
    const int first = m_fips ? 0 : 3;
    const int last = m_fips ? 4 : 3;
    for (int i = first; i <= last; ++i) {
        JavaCardPin& entry = m_pins[static_cast<u8>(ref + i - first)];
        entry.home = home;
        // The previous key is wiped before it is overwritten.
        cleanse(entry.key);
        entry.key = javaCardKey(pin, s, i);
    }
    // Only the first entry of the group gets a try counter.
    m_pins[ref].triesLeft = m_pins[ref].triesMax = TRIES;
}

void JavaFamilyApplet::setUserPin(const std::string& pin) {
    definePinKeys(USER, APPLICATION_DIR, pinBytes(pin), false);
}

bytes JavaFamilyApplet::salt() {
    const JavaCardFile* file = m_files.find({APPLICATION_DIR[0], APPLICATION_DIR[1], SALT_FILE});
    if (!file || file->data.size() < SALT_LENGTH) return bytes(SALT_LENGTH, 0);
    return bytes(file->data.begin(), file->data.begin() + SALT_LENGTH);
}

const JavaCardPin* JavaFamilyApplet::pin(u8 ref) const {
    const auto found = m_pins.find(ref);
    return found == m_pins.end() ? nullptr : &found->second;
}

Response JavaFamilyApplet::select(const Command& command) {
    // An applet SELECT drops every verification and the challenge, and moves back to the root
    // before the base select answers.
    endSecurity();
    m_current = &m_files.root();
    return SimulatedApplet::select(command);
}

Response JavaFamilyApplet::process(const Command& command) {
    // The guard resets m_protected on every way out, so the flag is true only while a command
    // whose CLA had bit 04 set (84 rather than 80, say) is being dispatched.
    struct Flag {
        bool& flag;
        ~Flag() { flag = false; }
    } reset{m_protected};
    const bool isProtected = (command.cla & 0x04) != 0;
    return m_sm.process(command, [this, isProtected](const Command& plain) {
        m_protected = isProtected;
        return SimulatedApplet::process(plain);
    });
}

void JavaFamilyApplet::endSecurity() {
    for (auto& entry : m_pins) entry.second.verified = false;
    cleanse(m_challenge);
    m_sessionPin = 0;
    if (m_fips) m_sm.setSessionKeys({});
}

JavaCardFile* JavaFamilyApplet::currentDirectory() {
    // When a file is current, commands that need a directory use its parent.
    return m_current->directory ? m_current : m_current->parent;
}

path JavaFamilyApplet::pathOf(const JavaCardFile* object) const {
    path out;
    // Collects FIDs from the object up to just below the root, so the root gives an empty path.
    for (; object && object->parent; object = object->parent) out.insert(out.begin(), object->fid);
    return out;
}

bool JavaFamilyApplet::granted(u8 access) const {
    // Access 00 is free to everyone. Any other value is a PIN reference that must exist and be
    // verified.
    if (access == 0x00) return true;
    const JavaCardPin* p = pin(access);
    return p && p->verified;
}

Response JavaFamilyApplet::selectFile(const Command& c) {
    // P1 00 selects the root and takes no data. P1 08 takes a path from the root, two bytes per
    // FID; an unknown path answers 6A82 and leaves m_current unchanged.
    if (c.p2 != 0x04) return status(0x6A86);
    JavaCardFile* found = nullptr;
    if (c.p1 == 0x00) {
        if (!c.data.empty()) return status(0x6700);
        found = &m_files.root();
    } else if (c.p1 == 0x08) {
        if (c.data.empty() || c.data.size() % 2 != 0) return status(0x6700);
        path fids;
        for (std::size_t i = 0; i < c.data.size(); i += 2)
            fids.push_back(static_cast<u16>(c.data[i] << 8 | c.data[i + 1]));
        found = m_files.find(fids);
        if (!found) return status(0x6A82);
    } else {
        return status(0x6A86);
    }
    m_current = found;
    return ok(fcp(*found));
}

Response JavaFamilyApplet::create(const Command& c) {
    if (c.p1 != 0x01 || c.p2 != 0x00) return status(0x6A86);
    std::vector<SimpleTlv> body;
    // The data needs kind (1 byte), FID (2), size (2) and access (5). Rights come from the current
    // directory's write access, and only files are checked against free space.
    if (!fields(c.data, body, {{TAG_KIND, 1}, {TAG_FID, 2}, {TAG_SIZE, 2}, {TAG_ACCESS, 5}}))
        return status(0x6A80);
    const u8 kind = findTlv(body, TAG_KIND)->value[0];
    const u16 fid = static_cast<u16>(number(findTlv(body, TAG_FID)->value));
    const std::size_t size = number(findTlv(body, TAG_SIZE)->value);
    if ((kind != KIND_DIRECTORY && kind != KIND_FILE) || reserved(fid) || size >= SIZE_LIMIT)
        return status(0x6A80);
    JavaCardFile* dir = currentDirectory();
    if (!granted(dir->writeAccess())) return status(0x6982);
    if (dir->child(fid)) return status(0x6A89);
    const bool directory = kind == KIND_DIRECTORY;
    if (!directory && size > m_files.free()) return status(0x6A84);
    m_files.add(*dir, fid, directory, size, findTlv(body, TAG_ACCESS)->value);
    return ok();
}

Response JavaFamilyApplet::remove(const Command& c) {
    if (c.p1 != 0x00 || c.p2 != 0x00) return status(0x6A86);
    if (c.data.size() != 2) return status(0x6700);
    JavaCardFile* dir = currentDirectory();
    // The FID in the data names a child of the current directory, and that directory's write
    // access decides.
    JavaCardFile* doomed = dir->child(static_cast<u16>(number(c.data)));
    if (!doomed) return status(0x6A82);
    if (!granted(dir->writeAccess())) return status(0x6982);
    // A directory goes only once it is empty; the card refuses with its general 6707.
    if (!doomed->children.empty()) return status(0x6707);
    // Moving to the parent first keeps m_current from pointing at the erased node.
    m_current = dir;
    m_files.erase(*doomed);
    return ok();
}

Response JavaFamilyApplet::list(const Command& c) {
    if ((c.p1 != 0x01 && c.p1 != 0x02) || c.p2 != 0x00) return status(0x6A86);
    std::vector<SimpleTlv> body;
    if (!fields(c.data, body, {{TAG_START, 2}})) return status(0x6A80);
    // P1 01 lists directories and P1 02 lists files, starting at the index given in the start
    // element. With 250 files, start 100 gives 100 FIDs and more = 1, while start 200 gives 50
    // FIDs and more = 0.
    const std::size_t start = m_listGoingRound ? 0 : number(findTlv(body, TAG_START)->value);
    const bool directories = c.p1 == 0x01;
    std::vector<u16> names;
    for (const auto& child : currentDirectory()->children)
        if (child->directory == directories) names.push_back(child->fid);
    bytes page;
    for (std::size_t i = start; i < names.size() && i < start + PAGE; ++i) {
        const bytes w = word(names[i]);
        page.insert(page.end(), w.begin(), w.end());
    }
    bytes out;
    appendSimpleTlv(out, TAG_FIDS, page);
    appendSimpleTlv(out, TAG_MORE, {static_cast<u8>(start + PAGE < names.size() ? 1 : 0)});
    return ok(out);
}

Response JavaFamilyApplet::read(const Command& c) {
    if (c.p1 != 0x00 || c.p2 != 0x00) return status(0x6A86);
    std::vector<SimpleTlv> body;
    // The length to read comes from Le, and Le 0 is refused. A range past the data answers 6B00.
    if (!fields(c.data, body, {{TAG_OFFSET, 2}}) || c.le == 0) return status(0x6700);
    if (m_current->directory) return status(0x6986);
    if (!granted(m_current->readAccess())) return status(0x6982);
    const std::size_t offset = number(findTlv(body, TAG_OFFSET)->value);
    if (offset + c.le > m_current->data.size()) return status(0x6B00);
    const auto first = m_current->data.begin() + static_cast<std::ptrdiff_t>(offset);
    return ok(bytes(first, first + c.le));
}

Response JavaFamilyApplet::write(const Command& c) {
    if (c.p1 != 0x00 || c.p2 != 0x00) return status(0x6A86);
    std::vector<SimpleTlv> body;
    if (!fields(c.data, body, {{TAG_OFFSET, 2}, {TAG_DATA, 0}})) return status(0x6A80);
    if (m_current->directory) return status(0x6986);
    if (!granted(m_current->writeAccess())) return status(0x6982);
    const std::size_t offset = number(findTlv(body, TAG_OFFSET)->value);
    const bytes& data = findTlv(body, TAG_DATA)->value;
    // Writes never grow a file; resize is the only way to change its size.
    if (offset + data.size() > m_current->data.size()) return status(0x6B00);
    std::copy(data.begin(), data.end(),
              m_current->data.begin() + static_cast<std::ptrdiff_t>(offset));
    return ok();
}

Response JavaFamilyApplet::resize(const Command& c) {
    if (c.p1 != 0x00 || c.p2 != 0x00) return status(0x6A86);
    std::vector<SimpleTlv> body;
    if (!fields(c.data, body, {{TAG_SIZE, 2}})) return status(0x6A80);
    if (m_current->directory) return status(0x6986);
    if (!granted(m_current->writeAccess())) return status(0x6982);
    const std::size_t size = number(findTlv(body, TAG_SIZE)->value);
    if (size >= SIZE_LIMIT) return status(0x6A80);
    // Only growth counts against free space, so shrinking always fits.
    if (size > m_current->data.size() && size - m_current->data.size() > m_files.free())
        return status(0x6A84);
    m_current->data.resize(size, 0x00);
    return ok();
}

Response JavaFamilyApplet::marker(const Command& c) {
    if (c.p1 != 0x00 || c.p2 != 0x00) return status(0x6A86);
    std::vector<SimpleTlv> body;
    // The body must be exactly one 16-byte data element, 18 bytes in all. Each accepted marker
    // replaces the last one and raises the count.
    if (!fields(c.data, body, {{TAG_DATA, MARKER_LENGTH}}) || c.data.size() != MARKER_LENGTH + 2)
        return status(0x6A80);
    const bytes& value = findTlv(body, TAG_DATA)->value;
    // Hosts mark an update with an odd first byte.
    if ((value[0] & 0x01) == 0) return status(0x6A80);
    m_lastMarker = value;
    ++m_markers;
    return ok();
}

Response JavaFamilyApplet::getData(const Command& c) {
    if (c.p1 != 0x01) return status(0x6A86);
    if (!c.data.empty()) return status(0x6700);
    bytes value;
    const auto item = m_items.find(c.p2);
    // Stored items win over the computed ones; the answer wraps the value in a TLV tagged with P2.
    if (item != m_items.end()) {
        value = item->second;
    } else if (c.p2 == ITEM_FREE) {
        value = quad(m_files.free());
    } else if (c.p2 == ITEM_TOTAL) {
        value = quad(m_files.capacity());
    } else {
        return status(0x6A88);
    }
    bytes out;
    appendSimpleTlv(out, c.p2, value);
    return ok(out);
}

}  // namespace simcards
