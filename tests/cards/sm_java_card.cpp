#include "cards/sm_java_card.h"

#include "cards/sm_card_crypto.h"
#include "cards/sm_card_plain.h"
#include "cards/sm_card_tlv.h"

namespace simcards {

using libapdu::bytes;
using libapdu::u8;

namespace {

const u8 TAG_CRYPTOGRAM = 0x32;
const u8 TAG_IV = 0x22;
const u8 TAG_MARKER = 0x34;
const u8 TAG_NONCE = 0x33;
const u8 TAG_MAC = 0x0D;
// The host adds this much to the Le it wants, room for the objects around the answer data.
const libapdu::u16 LE_OVERHEAD = 32;

std::vector<bytes> makeTestKeys() {
    std::vector<bytes> keys;
    for (u8 slot = 0; slot < 5; ++slot) {
        bytes key(24);
        for (std::size_t i = 0; i < key.size(); ++i)
            key[i] = static_cast<u8>(0x10 * (slot + 1) + 7 * i + 1);
        keys.push_back(key);
    }
    return keys;
}

// Wipes the copies of session material an exchange made, whatever way it ends.
struct Scrub {
    std::vector<bytes*> items;
    ~Scrub() {
        for (bytes* b : items) cleanse(*b);
    }
};

}  // namespace

const std::vector<bytes>& javaTestSessionKeys() {
    static const std::vector<bytes> keys = makeTestKeys();
    return keys;
}

JavaSecureChannel::JavaSecureChannel(u8 challengeIns)
    : m_challengeIns(challengeIns), m_keys(javaTestSessionKeys()) {}

JavaSecureChannel::~JavaSecureChannel() {
    for (bytes& key : m_keys) cleanse(key);
    cleanse(m_challenge);
}

void JavaSecureChannel::setSessionKeys(std::vector<bytes> keys) {
    for (bytes& key : m_keys) cleanse(key);
    m_keys = std::move(keys);
}

Response JavaSecureChannel::process(const Command& command, const Inner& inner) {
    // P1 01 asks for the challenge of secure messaging; other forms of the instruction are
    // the applet's own.
    if (command.cla == 0x80 && command.ins == m_challengeIns && command.p1 == 0x01)
        return challenge(command);
    if (command.cla & 0x04) return unwrap(command, inner);
    return inner(command);
}

Response JavaSecureChannel::challenge(const Command& command) {
    if (command.p2 != 0x00) return status(0x6A86);
    if (!command.data.empty() || command.le != 8) return status(0x6700);
    cleanse(m_challenge);
    m_challenge = randomBytes(8);
    return ok(m_challenge);
}

Response JavaSecureChannel::unwrap(const Command& command, const Inner& inner) {
    // A challenge binds one command only, whatever becomes of it.
    bytes expectedChallenge;
    expectedChallenge.swap(m_challenge);
    Scrub scrub{{&expectedChallenge}};
    if (expectedChallenge.size() != 8) return status(0x6985);
    if (m_keys.size() < 5) return status(0x6982);
    for (std::size_t slot = 1; slot < 5; ++slot)
        if (m_keys[slot].size() != 24) return status(0x6982);

    // The body is followed by a two-byte Le and nothing else.
    if (command.data.empty()) return status(0x6988);
    const std::size_t lcWidth = command.raw[4] == 0x00 ? 3 : 1;
    if (!command.hasLe || command.raw.size() != 4 + lcWidth + command.data.size() + 2)
        return status(0x6700);

    std::vector<SimpleTlv> body;
    if (!parseSimpleTlv(command.data, body) || body.empty()) return status(0x6988);
    const SimpleTlv* cryptogram = findTlv(body, TAG_CRYPTOGRAM);
    const SimpleTlv* iv = findTlv(body, TAG_IV);
    const SimpleTlv* marker = findTlv(body, TAG_MARKER);
    const SimpleTlv* nonce = findTlv(body, TAG_NONCE);
    const SimpleTlv& mac = body.back();
    if (!cryptogram || !iv || !marker || !nonce || mac.tag != TAG_MAC ||
        iv->value.size() != 8 || nonce->value.size() != 8 || mac.value.size() != 8 ||
        marker->value != bytes{0x01, 0x3E})
        return status(0x6988);

    // The MAC covers the command up to its Le with the challenge, plus one, in its place.
    bytes macInput(command.raw.begin(), command.raw.end() - 2);
    ++expectedChallenge[7];
    std::copy(expectedChallenge.begin(), expectedChallenge.end(), macInput.end() - 8);
    if (!sameMac(tdesCbcMac(m_keys[2], macInput), mac.value)) return status(0x6988);

    bytes padded;
    bytes plainData;
    Scrub scrubPlain{{&padded, &plainData}};
    if (cryptogram->value.empty() || cryptogram->value.size() % 8 != 0) return status(0x6988);
    padded = tdesCbcDecrypt(m_keys[1], iv->value, cryptogram->value);
    if (!unpadMethod2(padded, plainData)) return status(0x6988);

    const libapdu::u16 le = static_cast<libapdu::u16>(command.le - LE_OVERHEAD);
    m_lastPlain = plainCommand(static_cast<u8>(command.cla & ~0x04), command.ins, command.p1,
                               command.p2, plainData, le, le != 0);
    ++m_protectedCount;
    const Response plain = inner(m_lastPlain);
    return wrap(plain, nonce->value);
}

Response JavaSecureChannel::wrap(const Response& plain, const bytes& hostNonce) {
    // A refusal travels bare: there is nothing to protect in it.
    if (!isSuccess(plain.sw)) return status(plain.sw);
    const u8 sw1 = static_cast<u8>(plain.sw >> 8);
    const u8 sw2 = static_cast<u8>(plain.sw & 0xFF);
    bytes rest;
    if (plain.data.empty()) {
        // The processing-status object keeps the answer's shape when there is no data.
        rest = {0x99, 0x02, sw1, sw2};
    } else {
        const bytes iv = randomBytes(8);
        appendSimpleTlv(rest, TAG_IV, iv);
        appendSimpleTlv(rest, TAG_CRYPTOGRAM, tdesCbcEncrypt(m_keys[3], iv, padMethod2(plain.data)));
    }
    bytes macInput = rest;
    macInput.insert(macInput.end(), hostNonce.begin(), hostNonce.end());
    macInput.push_back(sw1);
    macInput.push_back(sw2);
    macInput.push_back(TAG_MAC);
    macInput.push_back(0x08);
    const bytes mac = tdesCbcMac(m_keys[4], macInput);
    Response out;
    out.data = rest;
    out.data.push_back(TAG_MAC);
    out.data.push_back(0x08);
    out.data.insert(out.data.end(), mac.begin(), mac.end());
    out.sw = plain.sw;
    return out;
}

}  // namespace simcards
