#include "appcry/cry_vuvizoduv.h"

#include <initializer_list>

#include "answer_data.h"
#include "appfs/fs_common.h"
#include "appfs/fs_vuvizoduv.h"
#include "apppack/pack_secrets.h"
#include "libapdu.helper.h"
#include "path_join.h"
#include "tlv.h"

namespace libapdu {

const path PATH_PKCS_PRIVATE = {0x3F00, 0x3000, 0x3002};
const path PATH_PKCS_PUBLIC = {0x3F00, 0x3000, 0x3001};

namespace {

const u16 PROVIDER_RSA = 0x1001;
const u8 RSA_USAGE = 3;
// Key lengths in bytes: 1024 and 2048 bits.
const u16 SHORT_KEY = 128;
const u16 LONG_KEY = 256;

const u16 KIND = 0xFF00;
const u16 PRIVATE_KEY_OBJECT = 0x0200;
const u16 PUBLIC_OBJECT = 0x8400;
// Bit 6 of an object number: set on the public objects listed on their own, clear on the
// certificate objects of private keys; a key file's FID has it set.
const u8 OBJECT_BIT = 0x40;
const u16 FIRST_KEY_FILE = 0x41;

// The attribute file: a header, then records of a tag, a byte, a length and the value.
const std::size_t ATTRIBUTE_HEADER = 7;
const std::size_t RECORD_HEADER = 5;
const u16 TAG_CERTIFICATE = 0x0011;
const u8 PADDING = 0xFF;

const std::size_t STATUS_ANSWER = 2;
const std::size_t CHAINED_ANSWER = 1024;

// The public key of the current key file: 7F49 { 81 modulus, 82 exponent }.
const u8 TAG_PUBLIC_KEY_FIRST = 0x7F;
const u8 TAG_PUBLIC_KEY = 0x49;
const u8 TAG_MODULUS = 0x81;
const u8 TAG_EXPONENT = 0x82;
// The decipher answer's plain block.
const u8 TAG_PLAIN = 0x80;

// Lengths this card reads: 81 n up to 255, then 82 and two bytes.
const u8 ONE_LENGTH_BYTE = 0x81;
const u8 TWO_LENGTH_BYTES = 0x82;
const std::size_t LONGEST = 0xFFFF;

const u8 TAG_FCP = 0x62;
const u8 TAG_KEY_DATA = 0x71;
const u8 TAG_EXPONENT_VALUE = 0x90;
const u8 TAG_MODULUS_VALUE = 0x91;
const u8 TAG_PRIVATE_EXPONENT = 0x92;
const u8 TAG_PRIMES = 0x93;
const u8 TAG_CRT = 0x94;
// The key file's parameters besides its FID, size and attributes.
const bytes LIFE_CYCLE = {0x8A, 0x01, 0x04};
const bytes KEY_FILE_PARAMETERS = {0x85, 0x05, 0x05, 0x0C, 0x20, 0x00, 0xA3};
// Life cycle, FID, size, attributes and parameters.
const std::size_t FCP_LENGTH = 3 + 4 + 4 + 16 + 7;

// Raises `code` when the length does not fit two length bytes.
void addLength(bytes& out, std::size_t n, u16 code) {
    if (n > LONGEST) Raise(code);
    if (n <= 0xFF) {
        out << ONE_LENGTH_BYTE << static_cast<u8>(n);
    } else {
        out << TWO_LENGTH_BYTES;
        IAPDUDefinitions::add_w(out, static_cast<u16>(n));
    }
}

// The tag, the length of the parts together and the parts one after another.
void addElement(bytes& out, u8 tag, std::initializer_list<const bytes*> parts, u16 code) {
    std::size_t n = 0;
    for (const bytes* part : parts) n += part->size();
    out << tag;
    addLength(out, n, code);
    for (const bytes* part : parts) out << *part;
}

// CLA INS P1 P2, the extended Lc, the data, and an extended Le of 0000 when asked for.
bytes extendedCommand(std::initializer_list<u8> header, const bytes& data, bool le, u16 code) {
    if (data.size() > LONGEST) Raise(code);
    bytes command;
    // Built in place: the data may be secret, and a buffer outgrown would leave a copy.
    command.reserve(header.size() + 3 + data.size() + 2);
    command << bytes(header) << 0x00;
    IAPDUDefinitions::add_w(command, static_cast<u16>(data.size()));
    command << data;
    if (le) command << 0x00 << 0x00;
    return command;
}

// The value of the first element with the tag in the answer's data; an answer without one,
// or whose elements do not parse, is no answer the facet can use.
bytes berValue(const u8* data, std::size_t length, u8 tag) {
    try {
        return CBERTLV(data, length).getChild(tag).asBytes();
    } catch (int) {
    }
    Raise(0x6281);
}

}  // namespace

bytes GetValueFromAtributeFile(bytes file) {
    if (file.size() <= ATTRIBUTE_HEADER) return {};
    const std::size_t end = file.size();
    std::size_t p = ATTRIBUTE_HEADER;
    while (end - p >= RECORD_HEADER) {
        const u16 tag = static_cast<u16>(file[p] << 8 | file[p + 1]);
        const std::size_t length = static_cast<std::size_t>(file[p + 3] << 8 | file[p + 4]);
        const std::size_t value = p + RECORD_HEADER;
        // A record that claims more than the file holds ends the records.
        if (end - value < length) return {};
        if (tag == TAG_CERTIFICATE)
            return bytes(file.begin() + static_cast<std::ptrdiff_t>(value),
                         file.begin() + static_cast<std::ptrdiff_t>(value + length));
        p = value + length;
        while (p < end && file[p] == PADDING) ++p;
    }
    return {};
}

namespace {

// The key file of a private key object: the FID after the object's, with bit six set.
u16 keyFileOf(const path& object) {
    const u8 number = static_cast<u8>(object.back() & 0xFF) & static_cast<u8>(~OBJECT_BIT);
    return static_cast<u16>((number | OBJECT_BIT) + 1);
}

}  // namespace

CCryVuvizoduv::CCryVuvizoduv(IApplet* applet) : CCryCommon(applet) {
    providerInfo.providerId = PROVIDER_RSA;
    providerInfo.keySizes = {SHORT_KEY, LONG_KEY};
    providerInfo.usage = RSA_USAGE;
}

CCryptoProvider CCryVuvizoduv::provider(u16 id) {
    if (id != PROVIDER_RSA) Raise(0xFACE);
    return providerInfo;
}

std::vector<path> CCryVuvizoduv::list(u16) {
    IAppFS& fs = *applet()->facetsFs();
    std::vector<path> out;
    fs.select(PATH_PKCS_PRIVATE);
    for (u16 fid : fs.list(1))
        if ((fid & KIND) == PRIVATE_KEY_OBJECT) out.push_back(joined(PATH_PKCS_PRIVATE, fid));
    fs.select(PATH_PKCS_PUBLIC);
    for (u16 fid : fs.list(1))
        if ((fid & KIND) == PUBLIC_OBJECT && (fid & OBJECT_BIT) != 0)
            out.push_back(joined(PATH_PKCS_PUBLIC, fid));
    return out;
}

void CCryVuvizoduv::forgetCard() {
    CCryptoInfo chosen;
    chosen.path = current.path;
    current = chosen;
    selectAgain = !chosen.path.empty();
}

void CCryVuvizoduv::selectAgainIfForgotten() {
    if (selectAgain) select(current.path);
}

void CCryVuvizoduv::standInCallersDirectory() {
    // Another party's turn, a failed select or the file system's own trips may have left the
    // card elsewhere; the file system knows, and puts the card back.
    if (auto* fs = dynamic_cast<CFSVuvizoduv*>(applet()->fs())) fs->returnToCallersSelection();
}

CCryptoInfo CCryVuvizoduv::info() {
    selectAgainIfForgotten();
    return current;
}

void CCryVuvizoduv::select(path p) {
    if (p.empty()) Raise(0x6A82);
    switch (p.back() & KIND) {
        case PRIVATE_KEY_OBJECT:
            current = privateKeyObject(p);
            // The object's key file, which its reading selected last.
            keyOnCard.selected(joined(PATH_PKCS_PRIVATE, keyFileOf(p)), applet());
            break;
        case PUBLIC_OBJECT:
            current = publicObject(p);
            keyOnCard.clear();
            break;
        default:
            Raise(0x6A82);
    }
    selectAgain = false;
}

void CCryVuvizoduv::readCertificate(CCryptoInfo& record) {
    record.certificate = GetValueFromAtributeFile(FileRead(adapter()));
    record.certModulus = extractPublicKeyFromCert(record.certificate);
}

CCryptoInfo CCryVuvizoduv::privateKeyObject(const path& p) {
    CCryptoInfo r;
    r.providerId = PROVIDER_RSA;
    r.usage = RSA_USAGE;
    r.pinRef = pinUser();
    r.path = p;
    const u8 object = static_cast<u8>(p.back() & 0xFF);
    const u8 number = object & static_cast<u8>(~OBJECT_BIT);
    IAppFS& fs = *applet()->facetsFs();

    try {
        fs.select(joined(PATH_PKCS_PUBLIC, PUBLIC_OBJECT | number));
        readCertificate(r);
    } catch (const IException&) {
        // A key without a readable certificate is a key all the same.
    }

    const u16 keyFid = keyFileOf(p);
    fs.select(joined(PATH_PKCS_PRIVATE, keyFid));
    r.keyLength = fs.info().size;
    r.objectId = {static_cast<u8>((keyFid - 1) & 0x0F)};
    r.privateKey.assign(r.keyLength, 0x00);

    // The card tells the public key of the key file now current. A 2048-bit key's template
    // does not fit one short answer: the card announces the rest, which chaining fetches.
    const bytes answer = chained({0x80, 0x48, 0x00, 0x00, 0x00});
    const std::size_t data = answer.size() - 2;
    if (data >= 2 && answer[0] == TAG_PUBLIC_KEY_FIRST && answer[1] == TAG_PUBLIC_KEY) {
        const bytes key = berValue(answer.data() + 1, data - 1, TAG_PUBLIC_KEY);
        r.modulus = berValue(key.data(), key.size(), TAG_MODULUS);
        r.publicExponent = berValue(key.data(), key.size(), TAG_EXPONENT);
    }
    return r;
}

CCryptoInfo CCryVuvizoduv::publicObject(const path& p) {
    CCryptoInfo r;
    r.providerId = PROVIDER_RSA;
    r.usage = RSA_USAGE;
    r.pinRef = 0;
    r.path = p;
    applet()->facetsFs()->select(p);
    readCertificate(r);
    r.keyLength = static_cast<u16>(r.certModulus.size());
    return r;
}

void CCryVuvizoduv::create(u16 fid, CCryptoInfo key) {
    CWipeGuard keyParts(key.privateExponent, key.prime1, key.prime2, key.exponent1,
                        key.exponent2, key.coefficient);
    CFSCommon::valid_name(fid);
    if (key.keyLength != SHORT_KEY && key.keyLength != LONG_KEY) Raise(0x6900);

    bytes content;
    bytes keyTemplate;
    bytes command;
    CWipeGuard secrets(content, keyTemplate, command);
    // The exponent's length is one byte whatever its size.
    if (key.publicExponent.size() > 0xFF) Raise(0x6900);
    // Built in place, so that no outgrown buffer keeps key parts; each element's header
    // takes at most four bytes.
    std::size_t parts = 0;
    for (const bytes* part : {&key.publicExponent, &key.modulus, &key.privateExponent, &key.prime1,
                              &key.prime2, &key.exponent1, &key.exponent2, &key.coefficient})
        parts += part->size();
    content.reserve(parts + 5 * 4);
    content << TAG_EXPONENT_VALUE << static_cast<u8>(key.publicExponent.size()) << key.publicExponent;
    addElement(content, TAG_MODULUS_VALUE, {&key.modulus}, 0x6900);
    addElement(content, TAG_PRIVATE_EXPONENT, {&key.privateExponent}, 0x6900);
    addElement(content, TAG_PRIMES, {&key.prime1, &key.prime2}, 0x6900);
    addElement(content, TAG_CRT, {&key.exponent1, &key.exponent2, &key.coefficient}, 0x6900);
    // The template's two length fields and the command's Lc each take two bytes.
    if (content.size() > LONGEST - FCP_LENGTH - 8) Raise(0x6900);

    // Every place of the user's reference asks anew; only the first may reach the card, which
    // moves it: the caller's directory is made current again afterwards.
    const u8 first = pinUser();
    const u8 second = pinUser();
    const u8 third = pinUser();
    standInCallersDirectory();
    bytes fcp = LIFE_CYCLE;
    fcp << 0x83 << 0x02;
    add_w(fcp, fid);
    fcp << 0x80 << 0x02;
    add_w(fcp, key.keyLength);
    fcp << 0x86 << 0x0E << 0x00 << 0x00 << 0x00 << 0xFF << 0x00 << 0xFF << 0x00 << first << 0x00
        << second << 0x00 << 0x00 << 0x00 << third;
    fcp << KEY_FILE_PARAMETERS;

    keyTemplate.reserve(8 + fcp.size() + content.size());
    keyTemplate << TAG_FCP << TWO_LENGTH_BYTES;
    add_w(keyTemplate, static_cast<u16>(fcp.size() + 4 + content.size()));
    keyTemplate << fcp << TAG_KEY_DATA << TWO_LENGTH_BYTES;
    add_w(keyTemplate, static_cast<u16>(content.size()));
    keyTemplate << content;
    command = extendedCommand({0x00, 0xE0, 0x08, 0x00}, keyTemplate, false, 0x6900);

    bytes answer(CHAINED_ANSWER, 0);
    applet()->pack()->sm(command, answer);
}

u8 CCryVuvizoduv::genKeyPair(const u8& reference, bool) {
    standInCallersDirectory();
    // The key reference in 80, the public exponent 01 00 01 in 81.
    const bytes command = {0x00, 0x47, 0x00, 0x00, 0x0A, 0xAC, 0x08, 0x80, 0x01,
                           reference, 0x81, 0x03, 0x01, 0x00, 0x01, 0x00};
    bytes answer(STATUS_ANSWER, 0);
    send(command, answer);
    checkSW(answer);
    return 0;
}

bytes CCryVuvizoduv::encrypt(const bytes&) { Raise(0xFACE); }

bytes CCryVuvizoduv::chained(const bytes& command) {
    bytes answer(CHAINED_ANSWER, 0);
    applet()->pack()->chain(command, answer);
    checkSW(answer);
    // Chaining hands back at least the status word.
    if (answer.size() < 2) Raise(0x6281);
    return answer;
}

bytes CCryVuvizoduv::decrypt(const bytes& data) {
    // The key file is the one the card has current.
    selectAgainIfForgotten();
    keyOnCard.standOn(applet());
    bytes body;
    addElement(body, 0x82, {&data}, 0x6B00);
    bytes answer = chained(extendedCommand({0x00, 0x2A, 0x80, 0x0C}, body, true, 0x6B00));
    CWipeGuard plain(answer);
    return berValue(answer.data(), answer.size() - 2, TAG_PLAIN);
}

bytes CCryVuvizoduv::signUseHashData(const u8& k, const bytes&, const bytes& data) {
    IAppFS& fs = *applet()->facetsFs();
    fs.select(joined(PATH_PKCS_PRIVATE, PRIVATE_KEY_OBJECT | k));
    fs.select(joined(PATH_PKCS_PRIVATE, static_cast<u8>(k + FIRST_KEY_FILE)));
    bytes body;
    addElement(body, TAG_PLAIN, {&data}, 0x6B00);
    return answerData(chained(extendedCommand({0x00, 0x2A, 0x9E, 0x8A}, body, true, 0x6B00)));
}

}  // namespace libapdu
