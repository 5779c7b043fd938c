/*
 * Simulates the Karo command set over a file tree, with one user PIN. The constructor binds each
 * INS byte under CLA 00 to a handler. process runs the base dispatcher and then swaps the two
 * bytes of the status word. The handlers share m_current, which SELECT sets and delete moves to
 * the parent. They also share m_verified, which VERIFY sets and which a wrong PIN or logout
 * clears. CREATE and LIST act in currentDirectory(). Every multi-byte field is little-endian.
 */
#include "cards/applet_karo.h"

namespace simcards {

using libapdu::bytes;
using libapdu::u16;
using libapdu::u8;

namespace {

constexpr std::size_t CAPACITY = 16 * 1024;
constexpr u8 TRIES = 3;
constexpr std::size_t PIN_MIN = 4;
constexpr std::size_t PIN_MAX = 16;

constexpr u8 KIND_FILE = 0x01;
constexpr u8 KIND_DIR = 0x02;

constexpr u16 NOT_FOUND = 0x6407;
constexpr u16 EXISTS = 0x6408;
constexpr u16 REFUSED = 0x6406;
constexpr u16 WRONG_PIN = 0x6416;
constexpr u16 BLOCKED = 0x6983;
constexpr u16 NOT_LOGGED_IN = 0x6982;
constexpr u16 NO_CURRENT_FILE = 0x6986;
constexpr u16 NO_ROOM = 0x6A84;
constexpr u16 WRONG_DATA = 0x6A80;
constexpr u16 WRONG_LENGTH = 0x6700;
constexpr u16 OUT_OF_RANGE = 0x6B00;

// Low byte first: the data bytes 00 3F give 0x3F00. The caller must make sure that at + 1 is in
// range.
u16 little(const bytes& data, std::size_t at) {
    return static_cast<u16>(data[at] | data[at + 1] << 8);
}

// Only the low 16 bits are written, so 70000 (0x11170) goes out as 70 11.
void putLittle(bytes& out, std::size_t value) {
    out.push_back(static_cast<u8>(value & 0xFF));
    out.push_back(static_cast<u8>((value >> 8) & 0xFF));
}

// A PIN field: its length byte, then as many PIN bytes.
bool pinField(const Command& c) { return !c.data.empty() && c.data[0] == c.data.size() - 1; }

// Drops the leading length byte. Callers check pinField first, so the rest is exactly the PIN.
bytes pinOf(const Command& c) { return bytes(c.data.begin() + 1, c.data.end()); }

}  // namespace

// m_current points into m_files, which is declared before it, so the tree already exists when its
// root is taken.
KaroApplet::KaroApplet()
    : SimulatedApplet({}),
      m_files(CAPACITY),
      m_current(&m_files.root()),
      m_pin{'1', '2', '3', '4'},
      m_triesLeft(TRIES),
      m_id{0x4B, 0x52, 0x00, 0x2A},
      m_version{0x02, 0x01},
      m_color(0x03) {
    on(0x00, 0xA4, [this](const Command& c) { return selectPath(c); });
    on(0x00, 0xE0, [this](const Command& c) { return create(c); });
    on(0x00, 0xE2, [this](const Command& c) { return deleteCurrent(c); });
    on(0x00, 0xD2, [this](const Command& c) { return list(c); });
    on(0x00, 0xB0, [this](const Command& c) { return read(c); });
    on(0x00, 0xD0, [this](const Command& c) { return write(c); });
    on(0x00, 0xDA, [this](const Command& c) { return configuration(c); });
    on(0x00, 0x20, [this](const Command& c) { return verify(c); });
    on(0x00, 0xD4, [this](const Command& c) { return changePin(c); });
    on(0x00, 0xDC, [this](const Command& c) { return logout(c); });
}

// Every status word a handler gives, success included, has its bytes swapped: 9000 leaves as 0090.
Response KaroApplet::process(const Command& command) {
    Response r = SimulatedApplet::process(command);
    r.sw = wire(r.sw);
    return r;
}

// A current object that is not a directory is a file, and files are only added inside a directory,
// so parent is set.
JavaCardFile& KaroApplet::currentDirectory() const {
    return m_current->directory ? *m_current : *m_current->parent;
}

Response KaroApplet::selectPath(const Command& c) {
    const bytes& d = c.data;
    // The data is 00, a FID count n, then n FIDs. The total size must be 2 + 2n, and the first FID
    // must be 3F00. For example, 00 02 00 3F 00 50 is six bytes and selects 5000 below the master
    // file.
    if (d.size() < 4 || d[0] != 0x00 || d.size() != 2 + 2 * std::size_t(d[1]))
        return status(WRONG_LENGTH);
    if (little(d, 2) != 0x3F00) return status(NOT_FOUND);
    libapdu::path below;
    for (std::size_t at = 4; at < d.size(); at += 2) below.push_back(little(d, at));
    JavaCardFile* found = m_files.find(below);
    if (!found) return status(NOT_FOUND);
    m_current = found;

    // An 8-byte record: FID, kind, read-protected flag, data size, child count. For a directory
    // 5000 holding three objects this gives 00 50 02 00 00 00 03 00.
    bytes record;
    putLittle(record, found->fid);
    record.push_back(found->directory ? KIND_DIR : KIND_FILE);
    record.push_back(found->readAccess() != 0 ? 0x01 : 0x00);
    putLittle(record, found->data.size());
    putLittle(record, found->children.size());
    return ok(record);
}

Response KaroApplet::create(const Command& c) {
    const bytes& d = c.data;
    // The descriptor is the kind, a read-protect flag, the size and the FID. Its format is checked
    // before login, so a malformed descriptor gets 6700 or 6A80 even without VERIFY.
    if (d.size() != 6) return status(WRONG_LENGTH);
    if (d[0] != KIND_FILE && d[0] != KIND_DIR) return status(WRONG_DATA);
    if (!m_verified) return status(NOT_LOGGED_IN);
    const bool directory = d[0] == KIND_DIR;
    // The size bytes of a directory are ignored, so a directory uses no room.
    const std::size_t size = directory ? 0 : little(d, 2);
    const u16 fid = little(d, 4);
    JavaCardFile& dir = currentDirectory();
    // 3F00 is refused in any directory. Any other FID is refused only when the directory that
    // receives the object already has it.
    if (fid == 0x3F00 || dir.child(fid)) return status(EXISTS);
    if (size > m_files.free()) return status(NO_ROOM);
    // Only a file with a nonzero flag is read-protected. Every other access byte is always the
    // user PIN.
    const u8 read = !directory && d[1] != 0 ? USER : 0x00;
    m_files.add(dir, fid, directory, size, {read, USER, USER, USER, USER});
    return ok();
}

Response KaroApplet::deleteCurrent(const Command& c) {
    if (c.data.size() != 1) return status(WRONG_LENGTH);
    if (!m_verified) return status(NOT_LOGGED_IN);
    JavaCardFile& target = *m_current;
    const u8 kind = target.directory ? KIND_DIR : KIND_FILE;
    // The master file, a directory that still holds objects, or a kind that does not match
    // the current object.
    if (&target == &m_files.root() || !target.children.empty() || c.data[0] != kind)
        return status(REFUSED);
    // The current object moves to the parent before erase, so m_current never points at the
    // removed object.
    m_current = target.parent;
    m_files.erase(target);
    return ok();
}

Response KaroApplet::list(const Command& c) {
    const bytes& d = c.data;
    // The data is 00 04 and a kind. The answer is a count, then that many FIDs. Example: two files
    // 0001 and 0002 give 02 00 01 00 02 00.
    if (d.size() != 3 || d[0] != 0x00 || d[1] != 0x04) return status(WRONG_LENGTH);
    if (d[2] != KIND_FILE && d[2] != KIND_DIR) return status(WRONG_DATA);
    const bool directories = d[2] == KIND_DIR;
    bytes fids;
    std::size_t count = 0;
    for (const auto& child : currentDirectory().children) {
        if (child->directory != directories) continue;
        putLittle(fids, child->fid);
        ++count;
    }
    bytes out;
    putLittle(out, count);
    out.insert(out.end(), fids.begin(), fids.end());
    return ok(out);
}

Response KaroApplet::read(const Command& c) {
    if (c.data.size() != 4) return status(WRONG_LENGTH);
    const JavaCardFile& file = *m_current;
    if (file.directory) return status(NO_CURRENT_FILE);
    // A file without read protection can be read without VERIFY.
    if (file.readAccess() != 0 && !m_verified) return status(NOT_LOGGED_IN);
    const std::size_t offset = little(c.data, 0);
    const std::size_t n = little(c.data, 2);
    // Both values are at most 0xFFFF, so the sum cannot wrap. Example: offset 16 and length 8 on a
    // 20-byte file gives 6B00.
    if (offset + n > file.data.size()) return status(OUT_OF_RANGE);
    return ok(bytes(file.data.begin() + offset, file.data.begin() + offset + n));
}

Response KaroApplet::write(const Command& c) {
    const bytes& d = c.data;
    // The data is the offset, a length and the bytes, and the length must equal the count of
    // trailing bytes. Example: 10 00 03 00 AA BB CC writes three bytes at offset 16.
    if (d.size() < 4 || little(d, 2) != d.size() - 4) return status(WRONG_LENGTH);
    JavaCardFile& file = *m_current;
    if (file.directory) return status(NO_CURRENT_FILE);
    if (!m_verified) return status(NOT_LOGGED_IN);
    const std::size_t offset = little(d, 0);
    // Writes only inside the file; a file never grows.
    if (offset + d.size() - 4 > file.data.size()) return status(OUT_OF_RANGE);
    std::copy(d.begin() + 4, d.end(), file.data.begin() + offset);
    return ok();
}

Response KaroApplet::configuration(const Command& c) {
    // Accepts only the single data byte 00. The record is the identifier, the version, the
    // capacity, eight fixed bytes, the free space, the colour and 00 01. With the defaults that is
    // 21 bytes, and a capacity of 16384 appears as 00 40.
    if (c.data != bytes{0x00}) return status(WRONG_DATA);
    bytes record;
    record.insert(record.end(), m_id.begin(), m_id.end());
    record.insert(record.end(), m_version.begin(), m_version.end());
    putLittle(record, m_files.capacity());
    // Bytes the host does not read.
    record.insert(record.end(), {0x10, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00});
    putLittle(record, m_files.free());
    record.push_back(m_color);
    record.insert(record.end(), {0x00, 0x01});
    return ok(record);
}

// Tries are checked before the comparison, so a blocked card refuses even the right PIN. A wrong
// PIN also ends any login. The third wrong PIN answers 6983 at once, not 6416. A right PIN resets
// the tries to three.
Response KaroApplet::verify(const Command& c) {
    if (!pinField(c)) return status(WRONG_LENGTH);
    if (m_triesLeft == 0) return status(BLOCKED);
    if (pinOf(c) != m_pin) {
        --m_triesLeft;
        m_verified = false;
        return status(m_triesLeft == 0 ? BLOCKED : WRONG_PIN);
    }
    m_triesLeft = TRIES;
    m_verified = true;
    return ok();
}

// Needs a login that is still in force. The new PIN must be 4 to 16 bytes. The tries count and the
// login are left as they are.
Response KaroApplet::changePin(const Command& c) {
    if (!pinField(c)) return status(WRONG_LENGTH);
    if (m_triesLeft == 0) return status(BLOCKED);
    if (!m_verified) return status(NOT_LOGGED_IN);
    const bytes next = pinOf(c);
    if (next.size() < PIN_MIN || next.size() > PIN_MAX) return status(WRONG_LENGTH);
    m_pin = next;
    return ok();
}

// Accepts only the single data byte 00.
Response KaroApplet::logout(const Command& c) {
    if (c.data != bytes{0x00}) return status(WRONG_DATA);
    m_verified = false;
    return ok();
}

}  // namespace simcards
