/*
 * Builds the Gost2 card commands under class byte 80: instruction 1C, with a sub-function in P1,
 * manages key pairs and lists, 3E hashes and signs, and 5C agrees keys. Each method checks its
 * arguments first and raises 0x6B00 without sending. exchange then sends, checks the status word
 * and hands back the data, and answer lengths are checked after that (0x6281). genAgreementKey may
 * first call getListCryptObjects to learn a key's parameter set, and it sends directly, with its
 * answer buffer under a wipe guard.
 */
#include "appcry/cry_gost2.h"

#include "answer_data.h"
#include "apppack/pack_secrets.h"

namespace libapdu {

namespace {

const u8 CLA = 0x80;
const u8 INS_KEYS = 0x1C;
const u8 INS_HASH = 0x3E;
const u8 INS_AGREE = 0x5C;

// P1 values that choose the sub-function of instruction 1C or 3E.
const u8 KEYS_LIST = 0x10;
const u8 KEYS_GENERATE = 0x50;
const u8 KEYS_REMOVE = 0x60;
const u8 KEYS_PUBLIC = 0x70;
const u8 HASH_SIGN = 0x10;
const u8 HASH_START = 0x30;
const u8 HASH_CONTINUE = 0x40;
const u8 HASH_FINISH = 0x50;

const std::size_t PUBLIC_KEY = 64;
const std::size_t SIGNATURE = 64;
const std::size_t HASH = 32;
const std::size_t LONG_HASH = 64;
const std::size_t AGREEMENT_VALUE = 8;
const std::size_t AGREED = 32;
const std::size_t SIGN_EXTRA_MIN = 6;
const std::size_t SIGN_EXTRA_MAX = 32;
const std::size_t HASH_PIECE_MAX = 0xFF;

const u8 PAIR_KIND = 3;
const u8 EXCHANGE_PAIR_KIND = 4;

// The longest list of each kind the card keeps: 85 entries of 3 bytes for kind 1, 85 bytes
// for kind 2, 85 entries of 4 bytes for kinds 3 and 4.
std::size_t longestList(u8 kind) {
    switch (kind) {
        case 1: return 255;
        case 2: return 85;
        default: return 340;
    }
}

bool validParameter(u8 p) { return p == 1 || p == 2; }

}  // namespace

CCryGost2::CCryGost2(IApplet* applet) : CCryCommon(applet) {}

bytes CCryGost2::exchange(const bytes& command, std::size_t expected) {
    // The two bytes past the expected data leave room for the status word.
    bytes answer(expected + 2, 0);
    send(command, answer);
    checkSW(answer);
    return answerData(answer);
}

u8 CCryGost2::genKeyPair(const u8& parameter, bool flag) {
    if (!validParameter(parameter)) Raise(0x6B00);
    // Lc 3 carries the parameter set, 01 and the flag byte, followed by an Le of 00.
    const bytes command = {CLA, INS_KEYS, KEYS_GENERATE, 0x00, 0x03,
                           parameter, 0x01, static_cast<u8>(flag ? 0x01 : 0x00), 0x00};
    const bytes data = exchange(command, 1);
    // The new key's number must be the only byte the card returns.
    if (data.size() != 1) Raise(0x6281);
    return data[0];
}

void CCryGost2::removeKeyPair(const u8& key, u8 kind) {
    if (key == 0 || (kind != PAIR_KIND && kind != EXCHANGE_PAIR_KIND)) Raise(0x6B00);
    // Lc 2 carries the kind, then the key; no data is expected back.
    exchange({CLA, INS_KEYS, KEYS_REMOVE, 0x00, 0x02, kind, key}, 0);
}

bytes CCryGost2::getPublicKey(const u8& kind, const u8& key) {
    if (kind != 1 && kind != PAIR_KIND && kind != EXCHANGE_PAIR_KIND) Raise(0x6B00);
    return exactAnswer({CLA, INS_KEYS, KEYS_PUBLIC, 0x00, 0x02, kind, key, 0x00}, PUBLIC_KEY, 0x6281);
}

bytes CCryGost2::getListCryptObjects(const u8& kind, const u8& key) {
    if (kind < 1 || kind > 4 || key == 0) Raise(0x6B00);
    const bytes data =
        exchange({CLA, INS_KEYS, KEYS_LIST, 0x00, 0x02, kind, key, 0x00}, longestList(kind));
    // Entries of kind 1 have 3 bytes, of kind 3 4 bytes; the other kinds are taken as given.
    if ((kind == 1 && data.size() % 3 != 0) || (kind == PAIR_KIND && data.size() % 4 != 0))
        Raise(0x6281);
    return data;
}

void CCryGost2::startHash(const u8& selector) {
    if (selector < 1 || selector > 3) Raise(0x6B00);
    // A four-byte command: the selector travels in P2, with no data.
    exchange({CLA, INS_HASH, HASH_START, selector}, 0);
}

void CCryGost2::continueHash(const bytes& data) {
    // 255 is the most that a one-byte Lc can count.
    if (data.empty() || data.size() > HASH_PIECE_MAX) Raise(0x6B00);
    bytes command;
    command << CLA << INS_HASH << HASH_CONTINUE << 0x00;
    add_1(command, data);
    exchange(command, 0);
}

bytes CCryGost2::finishHash() {
    // There is room for 64 bytes, and a 32- or a 64-byte result both pass.
    const bytes data = exchange({CLA, INS_HASH, HASH_FINISH, 0x00, 0x00}, LONG_HASH);
    if (data.size() != HASH && data.size() != LONG_HASH) Raise(0x6281);
    return data;
}

bytes CCryGost2::signUseHashData(const u8& key, const bytes& extra, const bytes& hash) {
    if (key == 0 || hash.size() != HASH) Raise(0x6B00);
    // Empty extra data is allowed; otherwise it must be 6 to 32 bytes.
    if (!extra.empty() && (extra.size() < SIGN_EXTRA_MIN || extra.size() > SIGN_EXTRA_MAX))
        Raise(0x6B00);
    bytes body;
    // The body holds the key number, the extra data behind its length byte, then the 32-byte hash.
    body << key;
    add_1(body, extra);
    body << hash;
    bytes command;
    command << CLA << INS_HASH << HASH_SIGN << 0x01;
    add_1(command, body);
    command << 0x00;
    return exactAnswer(command, SIGNATURE, 0x6281);
}

bytes CCryGost2::genAgreementKey(const bytes& peer, const bytes& value, const u8& key,
                                 const u8& parameter, bool flag) {
    if (peer.size() != PUBLIC_KEY || value.size() != AGREEMENT_VALUE || key == 0 ||
        (parameter != 0 && !validParameter(parameter)))
        Raise(0x6B00);
    u8 p = parameter;
    if (p == 0) {
        // The key's entry in the card's list names its parameter set.
        const bytes entry = getListCryptObjects(flag ? EXCHANGE_PAIR_KIND : PAIR_KIND, key);
        if (entry.size() < 2 || entry[0] != key) Raise(0x6B00);
        p = entry[1];
    }
    bytes body;
    // Key, parameter set, 01, the 64-byte peer key and the 8-byte value: 75 bytes in all.
    body << key << p << 0x01 << peer << value;
    bytes command;
    command << CLA << INS_AGREE << 0x10 << 0x04;
    add_1(command, body);

    bytes answer(PUBLIC_KEY + 2, 0);
    // The answer will hold agreed key material, so it is bound to a wipe guard before it is
    // filled.
    CWipeGuard agreed(answer);
    send(command, answer);
    checkSW(answer);
    if (answer.size() != PUBLIC_KEY + 2) Raise(0x6281);
    // A full 66-byte answer is required, yet only its first 32 bytes are returned.
    return bytes(answer.begin(), answer.begin() + AGREED);
}

}  // namespace libapdu
