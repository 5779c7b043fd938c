#include "appcry/cry_java_family.h"

#include "apppack/pack_secrets.h"
#include "tlv.h"

namespace libapdu {

const JavaCryCommands JAVA_CRY_COMMANDS = {0x07, 0x08, 0x0C, false};
const JavaCryCommands MINSA_CRY_COMMANDS = {0x14, 0x00, 0x19, true};

namespace {

const u16 PROVIDER_RSA = 0x1001;
const u8 PROVIDER_USAGE = 3;
// Key lengths in bytes: 1024 and 2048 bits.
const u16 SHORT_KEY = 128;
const u16 LONG_KEY = 256;

const u16 OBJECT_KIND = 0xF000;
const u16 KEY_OBJECT = 0x3000;
// The key of a key object is its reference 31.
const u8 KEY_REFERENCE = 0x31;

// The key information: its type must be 05 (an RSA key pair); bit 04 of the next byte marks
// a 2048-bit key.
const std::size_t KEY_INFO_MINIMUM = 7;
const std::size_t KEY_TYPE_AT = 2;
const u8 RSA_KEY_PAIR = 0x05;
const std::size_t KEY_SIZE_AT = 3;
const u8 LONG_KEY_BIT = 0x04;

const u8 TAG_WRAPPED = 0x10;
const u8 TAG_EXPONENT = 0x28;
const u8 LONG_LENGTH = 0xFF;
const u8 DECIPHER_P1 = 0x03;
// The data object's tag and three length bytes go with the block into the two-byte Lc.
const std::size_t WRAPPING = 4;
const std::size_t LARGEST_BLOCK = 0xFFFF - WRAPPING;
const u16 DECIPHER_LE = 0x0400;
const std::size_t LONG_ANSWER = 1024 + 2;
const std::size_t SHORT_ANSWER = 256 + 2;

// The value of the first data object with the tag in the answer's data, read in place (the
// answer may hold plain text); an answer without one, or whose data objects do not parse,
// is no answer the facet can use.
bytes taggedValue(const bytes& answer, u8 tag) {
    const std::size_t data = answer.size() < 2 ? 0 : answer.size() - 2;
    try {
        return CTLV(answer.data(), data).getChild(tag).asBytes();
    } catch (int) {
    }
    Raise(0x6281);
}

}  // namespace

template <const JavaCryCommands& Commands, typename Finder>
CCryJavaFamily<Commands, Finder>::CCryJavaFamily(IApplet* applet) : CCryCommon(applet) {
    providerInfo.providerId = PROVIDER_RSA;
    providerInfo.keySizes = {SHORT_KEY, LONG_KEY};
    providerInfo.usage = PROVIDER_USAGE;
}

template <const JavaCryCommands& Commands, typename Finder>
void CCryJavaFamily<Commands, Finder>::init() {
    if (inited) return;
    const Finder finder(adapter());
    containers = finder.containers();
    // Only a search that came through is kept: one that failed is tried again at the next
    // call rather than standing for a token without keys.
    inited = true;
}

template <const JavaCryCommands& Commands, typename Finder>
CCryptoProvider CCryJavaFamily<Commands, Finder>::provider(u16 id) {
    if (id != PROVIDER_RSA) Raise(0xFACE);
    return providerInfo;
}

template <const JavaCryCommands& Commands, typename Finder>
std::vector<path> CCryJavaFamily<Commands, Finder>::list(u16) {
    init();
    std::vector<path> paths;
    paths.reserve(containers.size());
    for (const CCryptoInfo& container : containers) paths.push_back(container.path);
    return paths;
}

template <const JavaCryCommands& Commands, typename Finder>
void CCryJavaFamily<Commands, Finder>::select(path p) {
    init();
    if (p.empty()) Raise(0x6A82);
    current = CCryptoInfo();
    for (const CCryptoInfo& container : containers)
        if (container.path == p) current = container;
    if (current.path != p) Raise(0x6A82);
    keyOnCard.clear();
    if ((p.back() & OBJECT_KIND) == KEY_OBJECT) readKey(p);
    keyForgotten = false;
}

template <const JavaCryCommands& Commands, typename Finder>
void CCryJavaFamily<Commands, Finder>::forgetCard() {
    containers.clear();
    inited = false;
    current = CCryptoInfo();
    keyForgotten = true;
}

template <const JavaCryCommands& Commands, typename Finder>
void CCryJavaFamily<Commands, Finder>::readKey(const path& p) {
    applet()->facetsFs()->select(p);
    keyOnCard.selected(p, applet());

    bytes command;
    command << 0x80 << Commands.keyInfoIns << 0x00 << KEY_REFERENCE;
    add_1(command, {TAG_WRAPPED, 0x01, 0x1A});
    command << 0x00;
    bytes answer(SHORT_ANSWER, 0);
    send(command, answer);
    checkSW(answer);
    if (answer.size() < KEY_INFO_MINIMUM) Raise(0x6281);
    if (answer[KEY_TYPE_AT] != RSA_KEY_PAIR) Raise(0x6283);
    current.keyLength = (answer[KEY_SIZE_AT] & LONG_KEY_BIT) != 0 ? LONG_KEY : SHORT_KEY;
    current.privateKey.resize(current.keyLength, 0x00);

    if (Commands.exponentIns == 0) return;
    const bytes exponentCommand = {0x80, Commands.exponentIns, 0x00, KEY_REFERENCE,
                                   0x00, 0x00, 0x00};
    bytes exponent(LONG_ANSWER, 0);
    send(exponentCommand, exponent);
    checkSW(exponent);
    current.publicExponent = taggedValue(exponent, TAG_EXPONENT);
}

template <const JavaCryCommands& Commands, typename Finder>
bytes CCryJavaFamily<Commands, Finder>::encrypt(const bytes&) {
    Raise(0xFACE);
}

template <const JavaCryCommands& Commands, typename Finder>
bytes CCryJavaFamily<Commands, Finder>::decrypt(const bytes& data) {
    // The decipher names no key object: it takes whatever the card has selected.
    if (keyForgotten) Raise(0x6A82);
    if (Commands.checkBlock) {
        if (!isValidDataForRSA(current.certModulus, data)) Raise(0x6281);
        if (current.privateKey.empty()) Raise(0x6A82);
    }
    // The block's length must fit its own two length bytes and, wrapped, the Lc.
    if (data.size() > LARGEST_BLOCK) Raise(0x6B00);
    // Asked before the key is made sure of: reading the flag moves the card.
    const bool fips = isFips();
    keyOnCard.standOn(applet());

    bytes body;
    body << TAG_WRAPPED << LONG_LENGTH;
    add_w(body, static_cast<u16>(data.size()));
    body << data;
    bytes command;
    command << 0x80 << Commands.decipherIns << DECIPHER_P1 << KEY_REFERENCE << 0x00;
    add_w(command, static_cast<u16>(body.size()));
    command << body;
    add_w(command, DECIPHER_LE);

    // The answer holds the plain text.
    bytes answer(LONG_ANSWER, 0);
    CWipeGuard plain(answer);
    if (fips)
        applet()->pack()->sm(command, answer);
    else
        send(command, answer);
    checkSW(answer);
    return taggedValue(answer, TAG_WRAPPED);
}

template class CCryJavaFamily<JAVA_CRY_COMMANDS, CJavaFinder>;
template class CCryJavaFamily<MINSA_CRY_COMMANDS, CMinsaFinder>;

}  // namespace libapdu
