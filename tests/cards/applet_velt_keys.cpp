// The key side of the Velt card: keys set up by tests, the security environment and the
// raw RSA decipher.
#include "cards/applet_velt.h"

#include "cards/card_rsa_key.h"
#include "cards/sm_card_crypto.h"
#include "cards/sm_card_tlv.h"

namespace simcards {

using libapdu::bytes;
using libapdu::path;
using libapdu::u8;

// putKey creates this directory, and MANAGE SECURITY ENVIRONMENT 01 B8 takes a reference only
// while it is current.
const path VeltApplet::KEY_DIRECTORY = {0x6666, 0x1001};

namespace {

// Lengths of the zero-filled access strings the test helpers give to new files and new
// directories.
const std::size_t FILE_ACCESSES = 7;
const std::size_t DIRECTORY_ACCESSES = 8;
const u8 TAG_KEY_REFERENCE = 0x83;
const u8 NO_PADDING = 0x00;

}  // namespace

// Walks from the root one FID at a time and adds only the missing directories. Existing ones keep
// their access bytes. An empty path returns the root.
JavaCardFile& VeltApplet::makeDirectories(const path& fromRoot) {
    JavaCardFile* dir = &m_files.root();
    for (libapdu::u16 fid : fromRoot) {
        JavaCardFile* next = dir->child(fid);
        if (next == nullptr) next = &m_files.add(*dir, fid, true, 0, bytes(DIRECTORY_ACCESSES, 0x00));
        dir = next;
    }
    return *dir;
}

JavaCardFile& VeltApplet::putFile(const path& fromRoot, bytes content) {
    // fromRoot must hold at least one FID. An existing file keeps its access bytes and only its
    // content changes. For example, {6666, 1001, 0002} creates 6666 and 1001 first if needed.
    JavaCardFile& dir = makeDirectories(path(fromRoot.begin(), fromRoot.end() - 1));
    JavaCardFile* file = dir.child(fromRoot.back());
    if (file == nullptr) file = &m_files.add(dir, fromRoot.back(), false, 0, bytes(FILE_ACCESSES, 0x00));
    file->data = std::move(content);
    return *file;
}

void VeltApplet::putKey(u8 reference, const bytes& privateKeyDer) {
    // Keys live in m_keys by reference, not in the tree, and a second key under the same reference
    // replaces the first. An environment that already chose the old key keeps its own shared
    // pointer to it.
    makeDirectories(KEY_DIRECTORY);
    m_keys[reference] = std::make_shared<const CardRsaKey>(privateKeyDer);
}

void VeltApplet::putDirectoryKey(const path& fromRoot, const bytes& privateKeyDer) {
    makeDirectories(fromRoot).key = std::make_shared<const CardRsaKey>(privateKeyDer);
}

Response VeltApplet::manageEnvironment(const Command& c) {
    // Clearing the environment makes decipher answer 6985 until a key is chosen again.
    if (c.p1 == 0x03 && c.p2 == 0xFE && c.data.empty()) {
        m_decipherKey.reset();
        return ok();
    }
    if (c.p1 == 0x03 && c.p2 == 0x33 && c.data.empty()) {
        if (!m_currentDir->key) return status(0x6A88);
        m_decipherKey = m_currentDir->key;
        return ok();
    }
    // The data must be exactly one TLV of tag 83 with a one-byte value.
    if (c.p1 == 0x01 && c.p2 == 0xB8) {
        std::vector<SimpleTlv> objects;
        if (!parseSimpleTlv(c.data, objects) || objects.size() != 1 ||
            objects[0].tag != TAG_KEY_REFERENCE || objects[0].value.size() != 1)
            return status(0x6A80);
        // The references belong to the key directory.
        if (m_currentDir != m_files.find(KEY_DIRECTORY)) return status(0x6A88);
        const auto key = m_keys.find(objects[0].value[0]);
        if (key == m_keys.end()) return status(0x6A88);
        m_decipherKey = key->second;
        return ok();
    }
    return status(0x6A86);
}

Response VeltApplet::decipher(const Command& c) {
    // Checks run in order: P1 and P2, then security (6982), then the key (6985), then the data. A
    // FIPS card with the user verified but no secure messaging answers 6982.
    if (c.p1 != 0x80 || c.p2 != 0x86) return status(0x6A86);
    const VeltCardPin* user = pin(m_fips ? FIPS_USER : USER);
    if (user == nullptr || !user->verified || (m_fips && !m_protected)) return status(0x6982);
    if (!m_decipherKey) return status(0x6985);
    // The leading 00 is dropped and the rest goes to raw RSA. A bad indicator or a failed decipher
    // answers 6A80.
    if (c.data.empty() || c.data[0] != NO_PADDING) return status(0x6A80);
    bytes plain;
    if (!m_decipherKey->decipher(bytes(c.data.begin() + 1, c.data.end()), plain))
        return status(0x6A80);
    Response out = ok(plain);
    // The plaintext has already been copied into the response, so the local buffer is wiped.
    cleanse(plain);
    return out;
}

}  // namespace simcards
