/*
 * Simulates the Velt card over a file tree below the master file, with PIN records kept in m_pins
 * by reference byte. process notes whether CLA asks for secure messaging, then passes the command
 * through m_sm, which calls the base dispatcher with the plain command. selectFile sets
 * m_currentDir and m_currentFile. create, remove and list work in that directory, and read and
 * update work on that file. Each access byte is checked with granted against the verified flags in
 * m_pins. The constructor registers the handlers and then builds the tree and PINs through
 * personalise, which differs between FIPS and non-FIPS cards.
 */
#include "cards/applet_velt.h"

#include <algorithm>

#include "cards/sm_card_crypto.h"
#include "cards/sm_card_tlv.h"
#include "cards/velt_card_keys.h"

namespace simcards {

using libapdu::bytes;
using libapdu::path;
using libapdu::u16;
using libapdu::u8;

// Paths start below the master file, with 3F00 left out, as selectFile and find take them.
const path VeltApplet::VOLATILE_FILE = {0x6666, 0x0001};
const path VeltApplet::ATTEMPTS_FILE = {0x6666, 0x1000, 0x0004};
const path VeltApplet::FIPS_ATTEMPTS_FILE = {0x6666, 0x5000, 0x000F};
const path VeltApplet::FIPS_NAME_FILE = {0x6666, 0x5000, 0x0002};

namespace {

const std::size_t CAPACITY = 32 * 1024;

const u16 APPLICATION_DIR = 0x6666;
const u16 NAMES_DIR = 0x1000;
const u16 FIPS_DIR = 0x5000;
const path APPLICATION = {APPLICATION_DIR};
const path FIPS_APPLICATION = {APPLICATION_DIR, FIPS_DIR};

const u8 TAG_FCP = 0x6F;
const u8 TAG_VELT4_TEMPLATE = 0x62;
const u8 TAG_DESCRIPTOR = 0x82;
const u8 TAG_FID = 0x83;
const u8 TAG_ACCESS = 0x86;
const u8 TAG_SIZE = 0x81;
const u8 TAG_VELT4_SIZE = 0x80;
const u8 DESCRIPTOR_DIRECTORY = 0x38;
const u8 DESCRIPTOR_FILE = 0x01;
const std::size_t FILE_ACCESSES = 7;
const std::size_t DIRECTORY_ACCESSES = 8;

// A LIST answer holds at most this many entries of six bytes.
const std::size_t LIST_PAGE = 40;

const std::size_t LABEL_LENGTH = 32;
const std::size_t ATTEMPTS_LENGTH = 32;
const std::size_t FIPS_ATTEMPTS_LENGTH = 48;
const std::size_t FIPS_USER_COUNTERS = 0x29;
const std::size_t CARD_INFO_LENGTH = 8;
const std::size_t MARKER_LENGTH = 16;

// The serial number is bytes 10 to 15 of the GET DATA 01 81 block.
const bytes ID_BLOCK = {0x56, 0x45, 0x4C, 0x54, 0x00, 0x02, 0x00, 0x00, 0x11, 0x22,
                        0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0x00, 0x00, 0x00, 0x00};

// FIDs that CREATE refuses with 6A85 in any directory.
bool reserved(u16 fid) { return fid == 0x0000 || fid == 0xFFFF || fid == 0x3FFF || fid == 0x3F00; }

// The salt the card was made with: fixed, so that tests may derive its keys themselves.
bytes fixedSalt(u8 seed) {
    // Byte i is seed + 0x1D·i modulo 256. Seed 0x40 gives 40 5D 7A 97 and so on.
    bytes salt(20);
    for (std::size_t i = 0; i < salt.size(); ++i) salt[i] = static_cast<u8>(seed + 0x1D * i);
    return salt;
}

// Big-endian, unlike the Karo card: 0x1000 gives 10 00.
bytes withTwoBytes(std::size_t value) {
    return {static_cast<u8>((value >> 8) & 0xFF), static_cast<u8>(value & 0xFF)};
}

}  // namespace

// personalise ends by clearing the session keys. Setting the test keys after the delegating
// constructor is what leaves this card with keys in place.
VeltApplet::VeltApplet() : VeltApplet(false, false) { m_sm.setSessionKeys(veltTestSessionKeys()); }

VeltApplet::VeltApplet(bool velt4, bool fips)
    : SimulatedApplet({}),
      m_velt4(velt4),
      m_fips(fips),
      m_files(CAPACITY),
      m_currentDir(&m_files.root()),
      m_object0183{0x10, 0x00} {
    on(0x00, 0xA4, [this](const Command& c) { return selectFile(c); });
    on(0x00, 0xE0, [this](const Command& c) { return create(c); });
    on(0x00, 0xE4, [this](const Command& c) { return remove(c); });
    on(0x80, 0x16, [this](const Command& c) { return list(c); });
    on(0x00, 0xB0, [this](const Command& c) { return read(c); });
    on(0x00, 0xD6, [this](const Command& c) { return update(c); });
    on(0x00, 0xCA, [this](const Command& c) { return getData(c); });
    on(0x00, 0x84, [this](const Command& c) { return challenge(c); });
    on(0x00, 0x82, [this](const Command& c) { return authenticate(c); });
    on(0x00, 0xDA, [this](const Command& c) { return unblock(c); });
    on(0x00, 0x22, [this](const Command& c) { return manageEnvironment(c); });
    on(0x00, 0x2A, [this](const Command& c) { return decipher(c); });
    // The change command uses CLA 90 on Velt4 and CLA 00 otherwise, with a different handler for
    // each.
    if (velt4)
        on(0x90, 0x24, [this](const Command& c) { return changeVelt4(c); });
    else
        on(0x00, 0x24, [this](const Command& c) { return changeReference(c); });
    // Answers 9000 only for P1 P2 = 00 00, else 6A86, and changes no state.
    on(0x80, 0x10,
       [](const Command& c) { return c.p1 == 0x00 && c.p2 == 0x00 ? ok() : status(0x6A86); });
    personalise();
}

VeltApplet::~VeltApplet() {
    // Wipes each PIN's key bytes when the card is destroyed.
    for (auto& entry : m_pins) cleanse(entry.second.key);
}

Response VeltApplet::process(const Command& command) {
    // CLA bits 0C mark a command sent with secure messaging. The flag is set for every command
    // before m_sm unwraps it.
    m_protected = (command.cla & 0x0C) == 0x0C;
    return m_sm.process(command,
                        [this](const Command& plain) { return SimulatedApplet::process(plain); });
}

void VeltApplet::personalise() {
    // Access bytes that are all 00, which granted always allows.
    const bytes freeDir(DIRECTORY_ACCESSES, 0x00);
    const bytes freeFile(FILE_ACCESSES, 0x00);
    JavaCardFile& application = m_files.add(m_files.root(), APPLICATION_DIR, true, 0, freeDir);
    m_files.add(application, VOLATILE_FILE.back(), false, MARKER_LENGTH, freeFile);

    JavaCardFile& names = m_files.add(application, NAMES_DIR, true, 0, freeDir);
    m_files.add(names, 0x0002, false, LABEL_LENGTH, freeFile);
    JavaCardFile& attempts =
        m_files.add(names, ATTEMPTS_FILE.back(), false, ATTEMPTS_LENGTH, freeFile);
    m_files.add(names, 0x0005, false, LABEL_LENGTH, freeFile);
    // The card-information file carries the colour in its first byte. The FIPS one below carries
    // it in its third byte.
    m_files.add(names, 0x0006, false, CARD_INFO_LENGTH, freeFile).data[0] = COLOUR;

    JavaCardFile& fipsDir = m_files.add(application, FIPS_DIR, true, 0, freeDir);
    m_files.add(fipsDir, 0x000A, false, CARD_INFO_LENGTH, freeFile).data[2] = FIPS_COLOUR;
    JavaCardFile& fipsAttempts =
        m_files.add(fipsDir, FIPS_ATTEMPTS_FILE.back(), false, FIPS_ATTEMPTS_LENGTH, freeFile);

    // Outside FIPS mode the tries pairs of the user and administrator PINs are the first four
    // bytes of the salt.
    const bytes salt = fixedSalt(0x40);
    // The 20 salt bytes fill the start of the 32-byte file, and bytes 0 to 3 are then overwritten
    // with tries counts. In the 48-byte FIPS file the counters sit at 0x29 and 0x2A, past the
    // salt, so its salt stays whole.
    std::copy(salt.begin(), salt.end(), attempts.data.begin());
    attempts.data[0] = attempts.data[1] = TRIES;
    attempts.data[2] = attempts.data[3] = ADMIN_TRIES;
    const bytes fipsSalt = fixedSalt(0x90);
    std::copy(fipsSalt.begin(), fipsSalt.end(), fipsAttempts.data.begin());
    fipsAttempts.data[FIPS_USER_COUNTERS] = fipsAttempts.data[FIPS_USER_COUNTERS + 1] = TRIES;

    // FIPS cards get the name file and six FIPS PIN references. The others get only the user and
    // administrator PINs in the application directory.
    if (m_fips) {
        setFipsNameFile(true);
        // The second set is keyed by a secret nobody knows, as a FIPS change leaves it.
        const bytes unknown = randomBytes(20);
        definePin(FIPS_USER2, FIPS_APPLICATION, veltSaltKey(unknown, fipsSalt, 1), TRIES);
        definePin(FIPS_ENC2, FIPS_APPLICATION, veltSaltKey(unknown, fipsSalt, 3), 0);
        definePin(FIPS_SIG2, FIPS_APPLICATION, veltSaltKey(unknown, fipsSalt, 1), 0);
        definePin(FIPS_ENC, FIPS_APPLICATION, {}, 0);
        definePin(FIPS_SIG, FIPS_APPLICATION, {}, 0);
        definePin(FIPS_USER, FIPS_APPLICATION, {}, TRIES);
    } else {
        definePin(USER, APPLICATION, {}, TRIES);
        const std::string admin = DEFAULT_ADMIN_PIN;
        definePin(ADMIN, APPLICATION, veltPinKey(bytes(admin.begin(), admin.end())), ADMIN_TRIES);
    }
    // Runs after the PINs are defined, for whichever set this mode created.
    setUserPin(DEFAULT_USER_PIN);
    // No session until a FIPS login opens one.
    m_sm.setSessionKeys({});
}

void VeltApplet::setFipsNameFile(bool present) {
    // The parent directory is found by dropping the last FID of the path.
    JavaCardFile* dir = m_files.find(path(FIPS_NAME_FILE.begin(), FIPS_NAME_FILE.end() - 1));
    JavaCardFile* name = m_files.find(FIPS_NAME_FILE);
    if (present && name == nullptr)
        m_files.add(*dir, FIPS_NAME_FILE.back(), false, LABEL_LENGTH, bytes(FILE_ACCESSES, 0x00));
    if (!present && name != nullptr) {
        // Clears the current file before erase, so it never points at the removed file.
        if (m_currentFile == name) m_currentFile = nullptr;
        m_files.erase(*name);
    }
}

bytes VeltApplet::salt() {
    // The first 20 bytes of the attempts file of the card's mode. Outside FIPS mode these begin
    // with the four tries bytes.
    const JavaCardFile* attempts = m_files.find(m_fips ? FIPS_ATTEMPTS_FILE : ATTEMPTS_FILE);
    return bytes(attempts->data.begin(), attempts->data.begin() + 20);
}

// A first-generation file 0002 of 32 bytes with seven free access bytes gives 6F 16, then 82 03 01
// 00 00, 83 02 00 02, 81 02 00 20 and 86 07 followed by seven 00 bytes. On Velt4 the elements are
// 82 01 01 and 80 02 00 20 and the length is 14. The outer tag is 6F in both.
bytes VeltApplet::fcp(const JavaCardFile& object) const {
    const u8 kind = object.directory ? DESCRIPTOR_DIRECTORY : DESCRIPTOR_FILE;
    bytes body;
    appendSimpleTlv(body, TAG_DESCRIPTOR, m_velt4 ? bytes{kind} : bytes{kind, 0x00, 0x00});
    appendSimpleTlv(body, TAG_FID, withTwoBytes(object.fid));
    if (!object.directory)
        appendSimpleTlv(body, m_velt4 ? TAG_VELT4_SIZE : TAG_SIZE,
                        withTwoBytes(object.data.size()));
    appendSimpleTlv(body, TAG_ACCESS, object.access);
    bytes out;
    appendSimpleTlv(out, TAG_FCP, body);
    return out;
}

// 00 means free. Any other byte names a PIN reference that must be present and verified; an
// unknown reference is denied.
bool VeltApplet::granted(u8 access) const {
    if (access == 0x00) return true;
    const auto found = m_pins.find(access);
    return found != m_pins.end() && found->second.verified;
}

Response VeltApplet::selectFile(const Command& c) {
    JavaCardFile* target = nullptr;
    // P1 P2 00 00 with no data selects the master file. P1 P2 08 00 takes big-endian FIDs from
    // below the master file: 66 66 10 00 00 04 reaches the attempts file.
    if (c.p1 == 0x00 && c.p2 == 0x00 && c.data.empty()) {
        target = &m_files.root();
    } else if (c.p1 == 0x08 && c.p2 == 0x00) {
        if (c.data.empty() || c.data.size() % 2 != 0) return status(0x6700);
        path fids;
        for (std::size_t i = 0; i < c.data.size(); i += 2)
            fids.push_back(static_cast<u16>(c.data[i] << 8 | c.data[i + 1]));
        target = m_files.find(fids);
        if (target == nullptr) return status(0x6A82);
    } else {
        return status(0x6A86);
    }
    // Selecting a file makes its parent the current directory. Selecting a directory leaves no
    // current file.
    if (target->directory) {
        m_currentDir = target;
        m_currentFile = nullptr;
    } else {
        m_currentDir = target->parent;
        m_currentFile = target;
    }
    // Selecting the master file by either form calls endSecurity.
    if (target == &m_files.root()) endSecurity();
    return ok(fcp(*target));
}

// The template of the card's generation: 6F with an 82 of three bytes and the file size in
// 81 on the first generation, 62 with an 82 of one byte and the file size in 80 on Velt4.
Response VeltApplet::create(const Command& c) {
    if (c.p1 != 0x00 || c.p2 != 0x00) return status(0x6A86);
    std::vector<SimpleTlv> outer;
    const u8 templateTag = m_velt4 ? TAG_VELT4_TEMPLATE : TAG_FCP;
    if (!parseSimpleTlv(c.data, outer) || outer.size() != 1 || outer[0].tag != templateTag)
        return status(0x6A85);
    std::vector<SimpleTlv> inner;
    if (!parseSimpleTlv(outer[0].value, inner)) return status(0x6A85);
    const SimpleTlv* descriptor = findTlv(inner, TAG_DESCRIPTOR);
    const SimpleTlv* fid = findTlv(inner, TAG_FID);
    const SimpleTlv* access = findTlv(inner, TAG_ACCESS);
    // FID, descriptor and access must all be present. The descriptor is one byte on Velt4 and
    // three bytes otherwise.
    if (!descriptor || !fid || !access || fid->value.size() != 2 ||
        descriptor->value.size() != (m_velt4 ? 1u : 3u))
        return status(0x6A85);
    const bool directory = descriptor->value[0] == DESCRIPTOR_DIRECTORY;
    if (!directory && descriptor->value[0] != DESCRIPTOR_FILE) return status(0x6A85);
    // Directories and first-generation files read the size from 81, Velt4 files from 80. A
    // directory still needs a two-byte size, which is then ignored.
    const SimpleTlv* size = findTlv(inner, directory || !m_velt4 ? TAG_SIZE : TAG_VELT4_SIZE);
    if (!size || size->value.size() != 2 ||
        access->value.size() != (directory ? DIRECTORY_ACCESSES : FILE_ACCESSES))
        return status(0x6A85);
    const u16 name = static_cast<u16>(fid->value[0] << 8 | fid->value[1]);
    const std::size_t length =
        directory ? 0 : static_cast<std::size_t>(size->value[0] << 8 | size->value[1]);

    // The order sets the status: a reserved FID gives 6A85, a taken FID 6A80, a denied write
    // access on the current directory 6982, too little room 6A84.
    if (reserved(name)) return status(0x6A85);
    if (m_currentDir->child(name) != nullptr) return status(0x6A80);
    if (!granted(m_currentDir->writeAccess())) return status(0x6982);
    if (length > m_files.free()) return status(0x6A84);
    m_files.add(*m_currentDir, name, directory, length, access->value);
    return ok();
}

Response VeltApplet::remove(const Command& c) {
    if (c.p1 != 0x00 || c.p2 != 0x00) return status(0x6A86);
    if (c.data.size() != 2) return status(0x6700);
    // Looks only among the children of the current directory, by a big-endian FID.
    JavaCardFile* object = m_currentDir->child(static_cast<u16>(c.data[0] << 8 | c.data[1]));
    if (object == nullptr) return status(0x6A82);
    if (!granted(object->writeAccess())) return status(0x6982);
    // A directory that still holds objects gives 6981.
    if (object->directory && !object->children.empty()) return status(0x6981);
    // Clears the current file when it is the one removed.
    if (m_currentFile == object) m_currentFile = nullptr;
    m_files.erase(*object);
    return ok();
}

Response VeltApplet::list(const Command& c) {
    if (c.p1 != 0x00 && c.p1 != 0x01) return status(0x6A86);
    const bool directories = c.p1 == 0x00;
    std::vector<u16> names;
    for (const auto& child : m_currentDir->children)
        if (child->directory == directories) names.push_back(child->fid);
    // P1 00 lists directories and 01 lists files. P2 is the first index, unless m_listGoingRound
    // is set. Each entry is 6F 04 86 02 and a FID, so a page of 40 is at most 240 bytes. A start
    // beyond the count gives an empty answer.
    const std::size_t first = m_listGoingRound ? 0 : c.p2;
    bytes out;
    for (std::size_t i = first; i < names.size() && i < first + LIST_PAGE; ++i) {
        bytes entry;
        appendSimpleTlv(entry, TAG_ACCESS, withTwoBytes(names[i]));
        appendSimpleTlv(out, TAG_FCP, entry);
    }
    return ok(out);
}

Response VeltApplet::read(const Command& c) {
    if (m_currentFile == nullptr) return status(0x6986);
    // The high bit of P1 is refused, so offsets have 15 bits.
    if (c.p1 & 0x80) return status(0x6A86);
    if (!granted(m_currentFile->readAccess())) return status(0x6982);
    const std::size_t offset = static_cast<std::size_t>(c.p1 << 8 | c.p2);
    const bytes& data = m_currentFile->data;
    if (offset > data.size()) return status(0x6B00);
    // Le 0 asks for 256 bytes. On a 32-byte file, offset 0x10 with Le 0 returns 16 bytes with
    // 6282. An offset equal to the size returns no bytes.
    const std::size_t wanted = c.le == 0 ? 256 : c.le;
    const std::size_t available = std::min(wanted, data.size() - offset);
    Response out = ok(bytes(data.begin() + offset, data.begin() + offset + available));
    // The end of the file came before the length asked for.
    if (available < wanted) out.sw = 0x6282;
    return out;
}

Response VeltApplet::update(const Command& c) {
    if (m_currentFile == nullptr) return status(0x6986);
    if (c.p1 & 0x80) return status(0x6A86);
    if (!granted(m_currentFile->writeAccess())) return status(0x6982);
    const std::size_t offset = static_cast<std::size_t>(c.p1 << 8 | c.p2);
    bytes& data = m_currentFile->data;
    if (offset > data.size()) return status(0x6B00);
    // The data must fit within the file; update never makes a file longer.
    if (c.data.size() > data.size() - offset) return status(0x6A84);
    std::copy(c.data.begin(), c.data.end(), data.begin() + offset);
    // Each update of the volatile marker file adds one to m_markers.
    if (m_currentFile == m_files.find(VOLATILE_FILE)) ++m_markers;
    return ok();
}

Response VeltApplet::getData(const Command& c) {
    if (c.p1 != 0x01) return status(0x6A88);
    switch (c.p2) {
        case 0x81:
            return ok(ID_BLOCK);
        case 0x82:
            // The version: 04 02 on Velt4, 02 01 otherwise.
            return ok(m_velt4 ? bytes{0x04, 0x02} : bytes{0x02, 0x01});
        case 0x83:
            return ok(m_object0183);
        case 0x84: {
            bytes verified;
            // Lists the reference byte of every PIN that is verified at this moment.
            for (const auto& entry : m_pins)
                if (entry.second.verified) verified.push_back(entry.first);
            return ok(verified);
        }
        case 0x89: {
            bytes total{0x00, 0x00};
            // The capacity in KiB as four bytes: 32768 gives 00 00 00 20.
            const bytes kib = withTwoBytes(m_files.capacity() / 1024);
            total.insert(total.end(), kib.begin(), kib.end());
            return ok(total);
        }
        case 0x8A:
            // Free bytes as two bytes, held at FFFF when larger.
            return ok(withTwoBytes(std::min<std::size_t>(m_files.free(), 0xFFFF)));
        default:
            return status(0x6A88);
    }
}

}  // namespace simcards
