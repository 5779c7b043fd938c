// The key objects of the Java-family applets: the object directory that tests fill, and
// the commands on the key object the host has selected.
#include "cards/applet_java_family.h"

#include "cards/card_rsa_key.h"
#include "cards/sm_card_crypto.h"
#include "cards/sm_card_tlv.h"

namespace simcards {

using libapdu::bytes;
using libapdu::u16;
using libapdu::u8;

// The path is counted from 3F00, which is not included, so find takes it as it stands; its first
// two levels are the application directory.
const libapdu::path JavaFamilyApplet::OBJECT_DIRECTORY = {0x6666, 0x5000, 0x0220};

namespace {

const u16 ATTRIBUTE_FILE = 0x0001;
const u16 CERTIFICATE_FILE = 0x0002;
// keyInfo, publicKey and decipher all answer 6A88 unless P2 equals this reference.
const u8 KEY_REFERENCE = 0x31;
const u8 TAG_WRAPPED = 0x10;
const u8 TAG_KEY_INFO = 0x1A;
const u8 TAG_MODULUS = 0x27;
const u8 TAG_EXPONENT = 0x28;
const u8 RSA_KEY_PAIR = 0x05;
const u8 LONG_KEY = 0x04;
const u8 DECIPHER_P1 = 0x03;
// Anyone reads the objects; the administrator writes them.
const u8 ADMIN = JavaFamilyApplet::ADMIN;
// A directory's write access sits in its first byte, so making or deleting anything under the
// object directory needs the administrator PIN.
const bytes OBJECT_DIRECTORY_ACCESS = {ADMIN, ADMIN, ADMIN, ADMIN, ADMIN};
// The first byte, read access, is 00, so anyone reads the attribute and certificate files.
const bytes OBJECT_FILE_ACCESS = {0x00, ADMIN, ADMIN, ADMIN, ADMIN};

}  // namespace

// Made on first use. The application directory 6666/5000 must already be in the tree, since its
// lookup is used without a test.
JavaCardFile& JavaFamilyApplet::objectDirectory() {
    JavaCardFile* dir = m_files.find(OBJECT_DIRECTORY);
    if (dir) return *dir;
    JavaCardFile* app = m_files.find({OBJECT_DIRECTORY[0], OBJECT_DIRECTORY[1]});
    return m_files.add(*app, OBJECT_DIRECTORY[2], true, 0, OBJECT_DIRECTORY_ACCESS);
}

void JavaFamilyApplet::addCertificateObject(u16 fid, const bytes& certificate,
                                            const bytes& attributes) {
    JavaCardFile& object = m_files.add(objectDirectory(), fid, true, 0, OBJECT_DIRECTORY_ACCESS);
    m_files.add(object, CERTIFICATE_FILE, false, 0, OBJECT_FILE_ACCESS).data = certificate;
    m_files.add(object, ATTRIBUTE_FILE, false, 0, OBJECT_FILE_ACCESS).data = attributes;
}

void JavaFamilyApplet::addKeyObject(u16 fid, const bytes& privateKeyDer, const bytes& attributes) {
    JavaCardFile& object = m_files.add(objectDirectory(), fid, true, 0, OBJECT_DIRECTORY_ACCESS);
    // The key hangs on the object's own directory, so currentKey finds it only while that
    // directory is the current object.
    object.key = std::make_shared<const CardRsaKey>(privateKeyDer);
    m_files.add(object, ATTRIBUTE_FILE, false, 0, OBJECT_FILE_ACCESS).data = attributes;
}

const CardRsaKey* JavaFamilyApplet::currentKey() const {
    // Selecting a file inside the object, such as 0001, gives null, and so does a certificate
    // object's directory, which has no key; the key commands then answer 6A88.
    return m_current->directory ? m_current->key.get() : nullptr;
}

Response JavaFamilyApplet::keyInfo(const Command& c) {
    const CardRsaKey* key = currentKey();
    if (c.p2 != KEY_REFERENCE || !key) return status(0x6A88);
    // Tag, length, the key's type, its size (bit 04 for 2048 bits), its reference.
    const u8 size = key->bits() > 1024 ? LONG_KEY : 0x00;
    bytes out;
    // For a 2048-bit key the answer is 1A 04 05 04 00 31.
    appendSimpleTlv(out, TAG_KEY_INFO, {RSA_KEY_PAIR, size, 0x00, KEY_REFERENCE});
    return ok(out);
}

Response JavaFamilyApplet::publicKey(const Command& c) {
    // P1 is checked first, then empty data, then the reference, so a bad P1 wins over every other
    // fault.
    if (c.p1 != 0x00) return status(0x6A86);
    if (!c.data.empty()) return status(0x6700);
    const CardRsaKey* key = currentKey();
    if (c.p2 != KEY_REFERENCE || !key) return status(0x6A88);
    bytes out;
    appendSimpleTlv(out, TAG_MODULUS, key->modulus());
    appendSimpleTlv(out, TAG_EXPONENT, key->publicExponent());
    return ok(out);
}

Response JavaFamilyApplet::decipher(const Command& c) {
    if (c.p1 != DECIPHER_P1) return status(0x6A86);
    const CardRsaKey* key = currentKey();
    if (c.p2 != KEY_REFERENCE || !key) return status(0x6A88);
    const JavaCardPin* user = pin(USER);
    // The user PIN must be verified; a FIPS card also needs the command to have come under secure
    // messaging.
    if (!user || !user->verified || (m_fips && !m_protected)) return status(0x6982);
    // One data object 10 whose length takes the long form, whatever the block's length.
    std::vector<SimpleTlv> body;
    // Because the size test comes before c.data[1] is read, a body shorter than two bytes is
    // refused without reading past it.
    if (!parseSimpleTlv(c.data, body) || body.size() != 1 || body[0].tag != TAG_WRAPPED ||
        c.data.size() < 2 || c.data[1] != 0xFF)
        return status(0x6A80);
    bytes plain;
    // A block the key cannot decipher is answered like a malformed body, with 6A80.
    if (!key->decipher(body[0].value, plain)) return status(0x6A80);
    bytes out;
    appendSimpleTlv(out, TAG_WRAPPED, plain);
    // The plain copy is wiped once it has been wrapped into the answer.
    cleanse(plain);
    return ok(out);
}

}  // namespace simcards
