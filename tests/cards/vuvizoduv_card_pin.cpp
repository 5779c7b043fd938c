// The PIN commands of the simulated Vuvizoduv card.
#include "cards/applet_vuvizoduv.h"
#include "cards/sm_card_crypto.h"

namespace simcards {

using libapdu::bytes;
using libapdu::u8;

namespace {

constexpr std::size_t CHALLENGE = 8;
constexpr std::size_t RESPONSE = 16;
constexpr std::size_t KEY = 16;
constexpr std::size_t MIN_PIN = 4;
constexpr std::size_t MAX_PIN = 16;
constexpr u8 TAG_TEMPLATE = 0x62;
constexpr u8 TAG_PIN = 0x81;
constexpr u8 TAG_FINGER = 0x83;
constexpr u8 TAG_ERASE = 0xEA;

bool plainHeader(const Command& c) { return c.p1 == 0x00 && c.p2 == 0x00; }

// The first 16 bytes of SHA-1 of the PIN: the key of its challenge response.
bytes responseKey(const bytes& pin) {
    bytes digest = sha1(pin);
    // KEY is 16 and SHA-1 gives 20 bytes, so the last 4 are dropped, and the full digest is wiped.
    bytes key(digest.begin(), digest.begin() + KEY);
    cleanse(digest);
    return key;
}

}  // namespace

VuvizoduvObject* VuvizoduvApplet::currentPin() const {
    VuvizoduvObject* object = m_tree.currentFile();
    return object && object->kind == VuvizoduvObject::PIN ? object : nullptr;
}

bytes VuvizoduvApplet::takeChallenge() {
    bytes challenge;
    // Swapping leaves m_challenge empty, so a challenge serves one verification whether it
    // succeeds or not. A stored value of the wrong length is wiped before it is returned.
    challenge.swap(m_challenge);
    if (challenge.size() != CHALLENGE) cleanse(challenge);
    return challenge;
}

Response VuvizoduvApplet::verifyPlain(const Command& c) {
    if (!plainHeader(c)) return status(0x6A86);
    const VuvizoduvObject* pin = currentPin();
    // hasValue fails for the biometric references, so only the objects with a stored value can be
    // verified this way.
    if (!pin || !m_pins.hasValue(static_cast<u8>(pin->fid))) return status(0x6A88);
    const u8 ref = static_cast<u8>(pin->fid);
    // verify turns the comparison into 9000 or 63Cx and adjusts the tries.
    return status(m_pins.verify(ref, m_pins.matches(ref, c.data)));
}

Response VuvizoduvApplet::verifyResponse(const Command& c) {
    if (!plainHeader(c)) return status(0x6A86);
    if (c.data.size() != RESPONSE) return status(0x6700);
    const VuvizoduvObject* pin = currentPin();
    if (!pin || !m_pins.hasValue(static_cast<u8>(pin->fid))) return status(0x6A88);
    const u8 ref = static_cast<u8>(pin->fid);
    bytes challenge = takeChallenge();
    if (challenge.empty()) return status(0x6985);
    // The host's random half is of no interest: the second block must give the challenge.
    bytes key = responseKey(m_pins.value(ref));
    // The key is derived from the stored PIN itself, so the host must know the PIN to produce the
    // right second block.
    bytes plain = tdesCbcDecrypt(key, {}, c.data);
    const bool right = sameMac(bytes(plain.begin() + CHALLENGE, plain.end()), challenge);
    cleanse(key);
    cleanse(plain);
    cleanse(challenge);
    return status(m_pins.verify(ref, right));
}

Response VuvizoduvApplet::externalLogin(const Command& c) {
    if (!plainHeader(c)) return status(0x6A86);
    if (c.data.size() != CHALLENGE) return status(0x6700);
    const VuvizoduvObject* pin = currentPin();
    if (!pin || !m_pins.hasValue(static_cast<u8>(pin->fid))) return status(0x6A88);
    bytes challenge = takeChallenge();
    if (challenge.empty()) return status(0x6985);
    // The card encrypts the challenge with EXTERNAL_KEY and compares all 8 bytes with the host's
    // answer.
    const bool right = sameMac(tdesCbcEncrypt(EXTERNAL_KEY, {}, challenge), c.data);
    cleanse(challenge);
    return status(m_pins.verify(static_cast<u8>(pin->fid), right));
}

Response VuvizoduvApplet::logout(const Command& c) {
    if (!plainHeader(c)) return status(0x6A86);
    // The data is 00 00 00 followed by the reference. For example, 00 00 00 20 logs the user PIN
    // out.
    if (c.data.size() != 4 || c.data[0] != 0 || c.data[1] != 0 || c.data[2] != 0)
        return status(0x6700);
    const u8 ref = c.data[3];
    for (u8 known : VuvizoduvPins::REFERENCES) {
        if (known != ref) continue;
        m_pins.logout(ref);
        return ok();
    }
    return status(0x6A88);
}

Response VuvizoduvApplet::pinStatus(const Command& c) {
    if (!plainHeader(c)) return status(0x6A86);
    return ok(m_pins.statusRecords());
}

Response VuvizoduvApplet::openUpdate(const Command& c) {
    // Cleared first, so a refused OPEN leaves no earlier opening in force.
    m_updateOpen = false;
    if (!plainHeader(c) || !c.data.empty()) return status(0x6A86);
    if (!m_pins.isVerified(VuvizoduvPins::ADMIN) && !m_pins.isVerified(VuvizoduvPins::USER))
        return status(0x6982);
    m_updateOpen = true;
    return ok();
}

Response VuvizoduvApplet::update(const Command& c) {
    // Read and cleared at once, so an opening counts only for the very next update command, even
    // if that command fails.
    const bool opened = m_updateOpen;
    m_updateOpen = false;
    if (!plainHeader(c)) return status(0x6A86);
    std::vector<BerTlv> outer;
    std::vector<BerTlv> inner;
    if (!parseBerTlv(c.data, outer) || outer.size() != 1 || outer[0].tag != TAG_TEMPLATE ||
        !parseBerTlv(outer[0].value, inner))
        return status(0x6A80);
    // 83 is checked before EA, and a PIN change must be the template's only element.
    if (findBerTlv(inner, TAG_FINGER)) return enrol(inner, opened);
    if (findBerTlv(inner, TAG_ERASE)) return erase(inner);
    if (inner.size() == 1 && inner[0].tag == TAG_PIN) {
        Response out = changePin(inner[0].value, opened);
        cleanse(inner[0].value);
        cleanse(outer[0].value);
        return out;
    }
    return status(0x6A80);
}

Response VuvizoduvApplet::changePin(const bytes& newPin, bool opened) {
    // The new PIN value is accepted only under secure messaging, and this is checked before
    // anything else.
    if (!m_sm.innerIsProtected()) return status(0x6982);
    const VuvizoduvObject* pin = currentPin();
    if (!pin || !m_pins.hasValue(static_cast<u8>(pin->fid))) return status(0x6A88);
    const u8 ref = static_cast<u8>(pin->fid);
    if (newPin.size() < MIN_PIN || newPin.size() > MAX_PIN) return status(0x6A80);
    // After an opening by the administrator or user, any current PIN may be set without being
    // verified. The new value then also restores its tries and drops its verification.
    if (!opened && !m_pins.isVerified(ref)) return status(0x6982);
    m_pins.setValue(ref, newPin, opened);
    return ok();
}

}  // namespace simcards
