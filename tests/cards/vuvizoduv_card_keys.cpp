// The key commands of the simulated Vuvizoduv card.
#include "cards/applet_vuvizoduv.h"
#include "cards/card_rsa_key.h"
#include "cards/sm_card_crypto.h"

namespace simcards {

using libapdu::bytes;
using libapdu::u8;

namespace {

constexpr u8 TAG_EXPONENT = 0x90;
constexpr u8 TAG_MODULUS_PART = 0x91;
constexpr u8 TAG_PRIVATE_EXPONENT = 0x92;
constexpr u8 TAG_PRIMES = 0x93;
constexpr u8 TAG_CRT = 0x94;

constexpr u8 TAG_GENERATION = 0xAC;
constexpr u8 TAG_REFERENCE = 0x80;
constexpr u8 TAG_PUBLIC_EXPONENT = 0x81;

constexpr u8 TAG_PUBLIC_KEY_FIRST = 0x7F;
constexpr u8 TAG_PUBLIC_KEY = 0x49;
constexpr u8 TAG_MODULUS = 0x81;
constexpr u8 TAG_EXPONENT_OUT = 0x82;

constexpr u8 TAG_CRYPTOGRAM = 0x82;
constexpr u8 TAG_PLAIN = 0x80;

// The key file of a key reference in the current DF.
constexpr libapdu::u16 FIRST_KEY_FILE = 0x41;
// Positions of the key file's conditions: using the key, and generating it.
constexpr std::size_t USE_CONDITION = 7;
constexpr std::size_t GENERATE_CONDITION = 9;

// As the library's templates guard a key file, with the user's login type 20.
const bytes KEY_FILE_ATTRIBUTES = {0x00, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00,
                                   0x20, 0x00, 0x20, 0x00, 0x00, 0x00, 0x20};

// Splits a value into `n` parts of equal length; false when it does not divide.
bool split(const bytes& value, std::size_t n, std::vector<bytes*> parts) {
    // `parts` is taken by value but holds pointers, so the assigns land in the caller's buffers,
    // and it must have n entries. A 256-byte 93 gives two 128-byte primes; a 384-byte 94 gives
    // three 128-byte values.
    if (value.empty() || value.size() % n != 0) return false;
    const std::size_t each = value.size() / n;
    for (std::size_t i = 0; i < n; ++i)
        parts[i]->assign(value.begin() + static_cast<std::ptrdiff_t>(i * each),
                         value.begin() + static_cast<std::ptrdiff_t>((i + 1) * each));
    return true;
}

// The one element of the data, with the tag; false for anything else.
bool onlyElement(const bytes& data, u8 tag, bytes& value) {
    std::vector<BerTlv> elements;
    // Only a single top-level element passes; any trailing data after it rejects the command.
    if (!parseBerTlv(data, elements) || elements.size() != 1 || elements[0].tag != tag) return false;
    value = elements[0].value;
    return true;
}

// 7F49 { 81 modulus, 82 exponent }.
bytes publicKeyTemplate(const CardRsaKey& key) {
    bytes inner;
    appendBerTlv(inner, TAG_MODULUS, key.modulus());
    appendBerTlv(inner, TAG_EXPONENT_OUT, key.publicExponent());
    // The two-byte tag 7F49 is written as 7F here and 49 by appendBerTlv, which then adds the
    // length and the inner 81 and 82.
    bytes out{TAG_PUBLIC_KEY_FIRST};
    appendBerTlv(out, TAG_PUBLIC_KEY, inner);
    return out;
}

// Wipes the private parts when importKey's scope ends, on every return path including the errors.
// The modulus and public exponent are left as they are.
struct Scrub {
    CardRsaKey::Parts& parts;
    ~Scrub() {
        for (bytes* b : {&parts.privateExponent, &parts.prime1, &parts.prime2, &parts.exponent1,
                         &parts.exponent2, &parts.coefficient})
            cleanse(*b);
    }
};

}  // namespace

VuvizoduvObject& VuvizoduvApplet::putKeyFile(const libapdu::path& p, const bytes& privateKeyDer) {
    auto key = std::make_shared<const CardRsaKey>(privateKeyDer);
    // The zeroed content only carries the key's length: generateKeyPair later reads content.size()
    // * 8 as the bit count. Positions 7 and 9 of the attributes hold 20, so satisfies asks
    // isVerified(USER) before the key is used or generated.
    VuvizoduvObject& file = m_tree.makeEf(p, bytes(key->size(), 0x00), KEY_FILE_ATTRIBUTES);
    file.kind = VuvizoduvObject::KEY_FILE;
    file.key = std::move(key);
    return file;
}

Response VuvizoduvApplet::importKey(const CreateTemplate& t,
                                    std::shared_ptr<const CardRsaKey>& key) const {
    // Key parts travel only under secure messaging.
    if (!m_sm.innerIsProtected()) return status(0x6982);
    std::vector<BerTlv> elements;
    if (!parseBerTlv(t.keyData, elements)) return status(0x6A80);
    CardRsaKey::Parts parts;
    Scrub scrub{parts};
    // All five elements are required, in any order. 93 must split evenly into two halves and 94
    // into three thirds, or the answer is 6A80.
    const BerTlv* e = findBerTlv(elements, TAG_EXPONENT);
    const BerTlv* n = findBerTlv(elements, TAG_MODULUS_PART);
    const BerTlv* d = findBerTlv(elements, TAG_PRIVATE_EXPONENT);
    const BerTlv* primes = findBerTlv(elements, TAG_PRIMES);
    const BerTlv* crt = findBerTlv(elements, TAG_CRT);
    if (!e || !n || !d || !primes || !crt ||
        !split(primes->value, 2, {&parts.prime1, &parts.prime2}) ||
        !split(crt->value, 3, {&parts.exponent1, &parts.exponent2, &parts.coefficient}))
        return status(0x6A80);
    parts.publicExponent = e->value;
    parts.modulus = n->value;
    parts.privateExponent = d->value;
    key = CardRsaKey::fromParts(parts);
    // The key must fill its key file.
    if (!key || key->size() != t.size) {
        key.reset();
        return status(0x6A80);
    }
    return ok();
}

Response VuvizoduvApplet::keyOrBiometricData(const Command& c) {
    const VuvizoduvObject* file = m_tree.currentFile();
    // Any other P1-P2, no current file, or a current file that is not a key file, is passed to
    // biometricData instead.
    if (c.p1 != 0x00 || c.p2 != 0x00 || !file || file->kind != VuvizoduvObject::KEY_FILE)
        return biometricData(c);
    if (!c.data.empty()) return status(0x6A86);
    // A key file that holds no key yet answers 6A88 until a key is set.
    if (!file->key) return status(0x6A88);
    return ok(publicKeyTemplate(*file->key));
}

Response VuvizoduvApplet::generateKeyPair(const Command& c) {
    if (c.p1 != 0x00 || c.p2 != 0x00) return status(0x6A86);
    bytes generation;
    std::vector<BerTlv> elements;
    if (!onlyElement(c.data, TAG_GENERATION, generation) || !parseBerTlv(generation, elements))
        return status(0x6A80);
    const BerTlv* reference = findBerTlv(elements, TAG_REFERENCE);
    const BerTlv* exponent = findBerTlv(elements, TAG_PUBLIC_EXPONENT);
    if (!reference || reference->value.size() != 1 || !exponent || exponent->value.empty())
        return status(0x6A80);
    // The reference picks a key file among the current DF's children: reference 02 gives FID 43.
    const libapdu::u16 fid = static_cast<u8>(FIRST_KEY_FILE + reference->value[0]);
    VuvizoduvObject* file = VuvizoduvTree::childOf(m_tree.currentDf(), fid);
    if (!file || file->kind != VuvizoduvObject::KEY_FILE) return status(0x6A88);
    if (!allowed(*file, GENERATE_CONDITION)) return status(0x6982);
    // Any earlier key in the file is replaced. A 256-byte content gives a 2048-bit key with the
    // public exponent that was sent.
    file->key = CardRsaKey::generate(static_cast<int>(file->content.size() * 8), exponent->value);
    return ok(publicKeyTemplate(*file->key));
}

Response VuvizoduvApplet::securityOperation(const Command& c) {
    // 80 0C deciphers an 82 cryptogram and answers 80 { plain }. 9E 8A signs an 80 block and
    // answers with the raw result.
    const bool decipher = c.p1 == 0x80 && c.p2 == 0x0C;
    const bool sign = c.p1 == 0x9E && c.p2 == 0x8A;
    if (!decipher && !sign) return status(0x6A86);
    const VuvizoduvObject* file = m_tree.currentFile();
    // The key is taken from the current file, so the key file must have been selected first.
    if (!file || file->kind != VuvizoduvObject::KEY_FILE) return status(0x6985);
    if (!file->key) return status(0x6A88);
    if (!allowed(*file, USE_CONDITION)) return status(0x6982);
    bytes block;
    if (!onlyElement(c.data, decipher ? TAG_CRYPTOGRAM : TAG_PLAIN, block)) return status(0x6A80);
    bytes result;
    // Raw RSA with the private key either way: the host has padded the block to sign.
    if (!file->key->decipher(block, result)) return status(0x6A80);
    if (sign) return ok(result);
    Response out;
    appendBerTlv(out.data, TAG_PLAIN, result);
    // Only the local copy is wiped; the plain value still goes out inside the 80 element.
    cleanse(result);
    return out;
}

}  // namespace simcards
