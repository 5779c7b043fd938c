// The PIN side of the Velt card: challenges, external authentication, changes, the unblock
// and the FIPS card's secure-messaging session.
#include "cards/applet_velt.h"

#include "cards/sm_card_crypto.h"
#include "cards/sm_card_tlv.h"
#include "cards/velt_card_keys.h"

namespace simcards {

using libapdu::bytes;
using libapdu::path;
using libapdu::u16;
using libapdu::u8;

namespace {

const std::size_t CHALLENGE_LENGTH = 8;
const std::size_t KEY_LENGTH = 24;
const u8 REFERENCE_LOCAL = 0x80;
const u8 P1_USER = 0x00;
const u8 P1_OTHER = 0x10;

// The PUT DATA object: 83 names the PIN, 8F carries its new key.
const u8 TAG_PIN_NAME = 0x83;
const u8 TAG_PIN_KEY = 0x8F;

bytes textBytes(const std::string& text) { return bytes(text.begin(), text.end()); }

// Whether `dir` is the object or one of the directories above it.
bool within(const JavaCardFile* object, const JavaCardFile* dir) {
    for (; object != nullptr; object = object->parent)
        if (object == dir) return true;
    return false;
}

// A local reference in P2, as every PIN command of the card names it; 0 for anything else.
u8 localReference(u8 p2) { return (p2 & REFERENCE_LOCAL) ? static_cast<u8>(p2 & 0x7F) : 0; }

}  // namespace

void VeltApplet::definePin(u8 ref, const path& home, bytes key, u8 tries) {
    VeltCardPin& pin = m_pins[ref];
    pin.home = home;
    cleanse(pin.key);
    pin.key = std::move(key);
    pin.triesLeft = pin.triesMax = tries;
    pin.verified = false;
}

const VeltCardPin* VeltApplet::pin(u8 ref) const {
    const auto found = m_pins.find(ref);
    return found == m_pins.end() ? nullptr : &found->second;
}

void VeltApplet::setUserPin(const std::string& text) {
    const bytes value = textBytes(text);
    if (!m_fips) {
        VeltCardPin& user = m_pins[USER];
        cleanse(user.key);
        user.key = veltPinKey(value);
        user.triesLeft = user.triesMax;
        return;
    }
    const bytes s = salt();
    VeltCardPin& user = m_pins[FIPS_USER];
    cleanse(user.key);
    user.key = veltSaltKey(value, s, 1);
    user.triesLeft = user.triesMax;
    cleanse(m_pins[FIPS_ENC].key);
    m_pins[FIPS_ENC].key = veltSaltKey(value, s, 3);
    cleanse(m_pins[FIPS_SIG].key);
    m_pins[FIPS_SIG].key = veltSaltKey(value, s, 1);
}

VeltCardPin* VeltApplet::reachable(u8 ref) {
    const auto found = m_pins.find(ref);
    if (found == m_pins.end()) return nullptr;
    const JavaCardFile* home = m_files.find(found->second.home);
    return home != nullptr && within(m_currentDir, home) ? &found->second : nullptr;
}

// The login at `ref` protects what follows with its own key for the MACs and the key of the
// reference after it for the cipher, as the host's slots 1 and 3 hold them.
void VeltApplet::openSession(u8 ref) {
    const VeltCardPin* mac = pin(ref);
    const VeltCardPin* cipher = pin(static_cast<u8>(ref + 1));
    if (mac == nullptr || cipher == nullptr) return;
    m_sm.setSessionKeys({bytes(), mac->key, bytes(), cipher->key, bytes()});
    m_sessionPin = ref;
}

void VeltApplet::endSession() {
    m_sm.setSessionKeys({});
    m_sessionPin = 0;
}

void VeltApplet::endSecurity() {
    for (auto& entry : m_pins) entry.second.verified = false;
    endSession();
    m_challenge.clear();
}

Response VeltApplet::challenge(const Command& c) {
    if (c.p1 != 0x00 || c.p2 != 0x00) return status(0x6A86);
    const bytes random = randomBytes(c.le == 0 ? 256 : c.le);
    m_challenge = random.size() == CHALLENGE_LENGTH ? random : bytes();
    return ok(random);
}

Response VeltApplet::authenticate(const Command& c) {
    const u8 ref = localReference(c.p2);
    if (c.p1 != 0x00 || ref == 0) return status(0x6A86);
    VeltCardPin* pin = reachable(ref);
    if (pin == nullptr) return status(0x6A88);
    if (c.data.size() != CHALLENGE_LENGTH) return status(0x6700);
    if (m_challenge.size() != CHALLENGE_LENGTH) return status(0x6985);
    const bytes challenge = m_challenge;
    m_challenge.clear();
    if (pin->triesLeft == 0) return status(0x6983);

    if (pin->key.size() == KEY_LENGTH && sameMac(veltResponse(pin->key, challenge), c.data)) {
        pin->triesLeft = pin->triesMax;
        pin->verified = true;
        if (m_fips) openSession(ref);
        return ok();
    }
    --pin->triesLeft;
    pin->verified = false;
    if (m_sessionPin == ref) endSession();
    return status(m_plainWrongPin ? 0x6300 : static_cast<u16>(0x63C0 | pin->triesLeft));
}

// First generation: CHANGE REFERENCE DATA of a verified PIN, the new key in the data.
Response VeltApplet::changeReference(const Command& c) {
    const u8 ref = localReference(c.p2);
    if (c.p1 != 0x01 || ref == 0) return status(0x6A86);
    VeltCardPin* pin = reachable(ref);
    if (pin == nullptr) return status(0x6A88);
    if (c.data.size() != KEY_LENGTH) return status(0x6700);
    if (!pin->verified) return status(0x6982);
    cleanse(pin->key);
    pin->key = c.data;
    return ok();
}

// Velt4: outside FIPS mode a plain change of a verified PIN; on a FIPS card keys are set only
// under the session a login opened, P1 telling a user reference (00) from the others (10).
Response VeltApplet::changeVelt4(const Command& c) {
    const u8 ref = localReference(c.p2);
    if (ref == 0 || (c.p1 != P1_USER && c.p1 != P1_OTHER)) return status(0x6A86);
    VeltCardPin* pin = reachable(ref);
    if (pin == nullptr) return status(0x6A88);
    if (c.data.size() != KEY_LENGTH) return status(0x6700);
    if (m_fips) {
        if (!m_protected || m_sessionPin == 0) return status(0x6982);
        const bool user = ref == FIPS_USER || ref == FIPS_USER2;
        if (c.p1 != (user ? P1_USER : P1_OTHER)) return status(0x6A86);
    } else if (c.p1 != P1_USER || !pin->verified) {
        return status(0x6982);
    }
    cleanse(pin->key);
    pin->key = c.data;
    return ok();
}

// PUT DATA of a PIN object by the verified administrator: a new key and all tries back.
Response VeltApplet::unblock(const Command& c) {
    if (c.p1 != 0x01 || c.p2 != 0x6E) return status(0x6A88);
    std::vector<SimpleTlv> objects;
    if (!parseSimpleTlv(c.data, objects)) return status(0x6A80);
    const SimpleTlv* name = findTlv(objects, TAG_PIN_NAME);
    const SimpleTlv* key = findTlv(objects, TAG_PIN_KEY);
    if (!name || !key || name->value.size() != 2 || key->value.size() != KEY_LENGTH)
        return status(0x6A80);
    const VeltCardPin* admin = reachable(ADMIN);
    if (admin == nullptr || !admin->verified) return status(0x6982);
    VeltCardPin* target = reachable(name->value[1]);
    if (target == nullptr) return status(0x6A88);
    cleanse(target->key);
    target->key = key->value;
    target->triesLeft = target->triesMax;
    target->verified = false;
    return ok();
}

}  // namespace simcards
