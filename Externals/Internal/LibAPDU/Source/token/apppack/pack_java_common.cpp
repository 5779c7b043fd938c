#include "apppack/pack_java_common.h"

#include "apppack/pack_secrets.h"
#include "crypto_sm.h"
#include "tlv.h"

namespace libapdu {

namespace {

const u8 TAG_CRYPTOGRAM = 0x32;
const u8 TAG_IV = 0x22;
const u8 TAG_MARKER = 0x34;
const u8 TAG_NONCE = 0x33;
// Carries the card's challenge while the MAC is computed, then the MAC itself.
const u8 TAG_MAC = 0x0D;
const u16 MARKER = 0x013E;
// Tag-32 lengths from 255 on take FF and two bytes; Lc fields from 255 on take 00 and two.
const u8 LONG_TLV_LENGTH = 0xFF;
const u8 EXTENDED_LC = 0x00;
const std::size_t BLOCK = 8;
const std::size_t CHALLENGE_LENGTH = 8;
// Room the card needs around its answer data: the IV, cryptogram header and MAC objects.
const u16 LE_OVERHEAD = 32;
// The card's answer ends in 0D 08, the MAC and SW1 SW2.
const std::size_t ANSWER_TRAILER = 12;
// An answer without data carries a 4-byte processing-status object only.
const std::size_t STATUS_ONLY_REST = 4;
// Everything in the body but the cryptogram element: 22 08 IV, 34 02 01 3E, 33 08 nonce and
// 0D 08 MAC.
const std::size_t BODY_FIXED_PART = 10 + 4 + 10 + 10;
const std::size_t TWO_BYTE_LENGTH_LIMIT = 0xFFFF;

// Whether data of this length still encrypts into a body whose length fits the two-byte Lc.
bool bodyFits(std::size_t dataLength) {
    const std::size_t cryptogram = BLOCK * (dataLength / BLOCK + 1);
    const std::size_t header = cryptogram < 0xFF ? 2 : 4;
    return cryptogram + header + BODY_FIXED_PART <= TWO_BYTE_LENGTH_LIMIT;
}

}  // namespace

CPackJavaCommon::CPackJavaCommon(IApplet* applet, u8 challengeIns)
    : CPackCommon(applet), m_challengeIns(challengeIns) {}

void CPackJavaCommon::chain(const bytes&, bytes&) { fail(0xFACE); }

bytes CPackJavaCommon::challengeGet() {
    bytes command;
    command << 0x80 << m_challengeIns << 0x01 << 0x00 << static_cast<u8>(CHALLENGE_LENGTH);
    bytes response(CHALLENGE_LENGTH + 2, 0);
    send(command, response);
    checkSW(response);
    if (response.size() != CHALLENGE_LENGTH + 2) fail(0x6281);
    return bytes(response.begin(), response.end() - 2);
}

void CPackJavaCommon::sm(const bytes& command, bytes& answer) {
    bytes header;
    bytes data;
    bytes iv(BLOCK);
    bytes nonce(BLOCK);
    bytes challenge;
    bytes key;
    CWipeGuard secrets(data, iv, nonce, challenge, key);
    u16 le = 0;
    parse_capdu(command, header, data, le);
    // Caller input must not reshape the command: data that cannot be framed is the caller's
    // argument out of range, refused before the card is asked for anything.
    if (!bodyFits(data.size())) fail(0x6B00);
    header[0] |= 0x04;

    crypto_random(iv.data(), iv.size());
    crypto_random(nonce.data(), nonce.size());
    ++nonce.back();
    challenge = challengeGet();
    ++challenge.back();

    key = keyGet(1);
    bytes cryptogram;
    crypto_sm_enc(key, data, cryptogram, iv);
    wipe(key);

    bytes body;
    add_tag12(body, TAG_CRYPTOGRAM, cryptogram, LONG_TLV_LENGTH);
    add_tag1(body, TAG_IV, iv);
    add_tagw(body, TAG_MARKER, MARKER);
    add_tag1(body, TAG_NONCE, nonce);

    // The MAC covers the command as it stands with the challenge in the MAC's place.
    bytes challengedBody = body;
    add_tag1(challengedBody, TAG_MAC, challenge);
    bytes macInput = header;
    add_12(macInput, challengedBody, EXTENDED_LC);
    key = keyGet(2);
    bytes mac;
    crypto_sm_mac(key, macInput, mac);
    wipe(key);

    add_tag1(body, TAG_MAC, mac);
    bytes protectedCommand = header;
    add_12(protectedCommand, body, EXTENDED_LC);
    const u16 expected = static_cast<u16>(le + LE_OVERHEAD);
    add_w(protectedCommand, expected);

    bytes response(static_cast<std::size_t>(expected) + 2, 0);
    send(protectedCommand, response);
    unwrap(response, nonce, answer);
}

void CPackJavaCommon::unwrap(const bytes& response, const bytes& hostNonce, bytes& answer) {
    checkSW(response);
    const u16 sw = extractSW(response);
    const u8 sw1 = static_cast<u8>(sw >> 8);
    const u8 sw2 = static_cast<u8>(sw & 0xFF);
    if (response.size() < ANSWER_TRAILER) fail(0x6281);

    const auto macEnd = response.end() - 2;
    const bytes received(macEnd - BLOCK, macEnd);
    const bytes rest(response.begin(), response.end() - ANSWER_TRAILER);

    bytes macInput = rest;
    macInput << hostNonce << sw1 << sw2 << TAG_MAC << static_cast<u8>(BLOCK);
    bytes key = keyGet(4);
    bytes plain;
    CWipeGuard secrets(key, plain);
    bytes expected;
    crypto_sm_mac(key, macInput, expected);
    wipe(key);
    if (!sameMac(expected, received)) fail(0x6281);

    if (rest.size() == STATUS_ONLY_REST) {
        answer.clear();
        answer << sw1 << sw2;
        return;
    }

    bool deciphered = false;
    // Whatever goes wrong here, a missing element, a malformed one, an empty slot or a
    // cryptogram that does not decipher, the answer is unusable: 0x6281.
    try {
        const CTLV root(rest.data(), rest.size());
        const bytes iv = root.getChild(TAG_IV).asBytes();
        const bytes cryptogram = root.getChild(TAG_CRYPTOGRAM).asBytes();
        // An empty IV stands for a zero vector; any other length is no IV at all.
        if (iv.empty() || iv.size() == BLOCK) {
            key = keyGet(3);
            deciphered = crypto_sm_dec(key, cryptogram, plain, iv);
        }
    } catch (...) {
        deciphered = false;
    }
    if (!deciphered) fail(0x6281);

    answer.clear();
    answer.reserve(plain.size() + 2);
    answer << plain << sw1 << sw2;
}

}  // namespace libapdu
