// The PIN and key commands of the Java-family applets.
#include "cards/applet_java_family.h"

#include "cards/applet_java_keys.h"
#include "cards/sm_card_crypto.h"
#include "cards/sm_card_tlv.h"

namespace simcards {

using libapdu::bytes;
using libapdu::u8;

namespace {

// Only a random answer of exactly this length becomes the next login's challenge.
const std::size_t CHALLENGE_LENGTH = 8;
const std::size_t MAC_LENGTH = 8;
const std::size_t KEY_LENGTH = 24;
// The card hands out at most this many random bytes per command.
const std::size_t RANDOM_LIMIT = 32;
// A FIPS login at reference r gathers the keys of r to r+4.
const std::size_t FIPS_KEYS = 5;
const u8 TAG_WRAPPED = 0x10;
// Asks for the tries left (23), the tries allowed (06) and the verified flag (20), in the order of
// the answer's tags.
const bytes STATE_QUERY = {0x10, 0x03, 0x23, 0x06, 0x20};
// The same instruction tells of a key object's key.
const bytes KEY_INFO_QUERY = {0x10, 0x01, 0x1A};

}  // namespace

// The data must be exactly length + 2 bytes, the length in one byte: a MAC of 8 bytes comes as 10
// 08 followed by 8 bytes, 10 bytes in all.
bool JavaFamilyApplet::unwrap(const Command& c, std::size_t length, bytes& value) {
    if (c.data.size() != length + 2 || c.data[0] != TAG_WRAPPED || c.data[1] != length)
        return false;
    value.assign(c.data.begin() + 2, c.data.end());
    return true;
}

// A reference is reachable only while the current directory's path equals its home, so the user
// PIN at 6666/5000 is out of reach from 3F00.
JavaCardPin* JavaFamilyApplet::reachable(u8 ref) {
    const auto found = m_pins.find(ref);
    if (found == m_pins.end() || found->second.home != pathOf(currentDirectory())) return nullptr;
    return &found->second;
}

Response JavaFamilyApplet::random(const Command& c) {
    if (c.p1 != 0x00 || c.p2 != 0x00) return status(0x6A86);
    if (!c.data.empty() || c.le == 0 || c.le > RANDOM_LIMIT) return status(0x6700);
    bytes out = randomBytes(c.le);
    // Every random command wipes the old challenge, so a login must follow directly on an 8-byte
    // request; after a 16-byte one, the next login gets 6985.
    cleanse(m_challenge);
    if (out.size() == CHALLENGE_LENGTH) m_challenge = out;
    return ok(out);
}

Response JavaFamilyApplet::pinState(const Command& c) {
    if (c.p1 != 0x00) return status(0x6A86);
    if (c.data == KEY_INFO_QUERY) return keyInfo(c);
    if (c.data != STATE_QUERY) return status(0x6A80);
    const JavaCardPin* p = reachable(c.p2);
    // Extra FIPS key references have triesMax 0, so they have no state to report.
    if (!p || p->triesMax == 0) return status(0x6A88);
    bytes out;
    appendSimpleTlv(out, 0x23, {p->triesLeft});
    appendSimpleTlv(out, 0x06, {p->triesMax});
    appendSimpleTlv(out, 0x20, {static_cast<u8>(p->verified ? 0x01 : 0x00)});
    return ok(out);
}

Response JavaFamilyApplet::login(const Command& c) {
    if (c.p1 != 0x00) return status(0x6A86);
    bytes mac;
    if (!unwrap(c, MAC_LENGTH, mac)) return status(0x6A80);
    JavaCardPin* p = reachable(c.p2);
    if (!p || p->triesMax == 0) return status(0x6A88);
    bytes challenge;
    // The challenge is used up whatever the outcome, even on 6985 or 6983, so each login needs a
    // fresh random request.
    challenge.swap(m_challenge);
    if (challenge.size() != CHALLENGE_LENGTH) return status(0x6985);
    if (p->triesLeft == 0) return status(0x6983);

    bytes expected = javaCardResponse(p->key, challenge);
    const bool right = sameMac(expected, mac);
    cleanse(expected);
    cleanse(challenge);
    if (!right) {
        p->verified = false;
        // triesLeft is above 0 here, because of the test before it. With 5 tries, a wrong MAC
        // leaves 4 and answers 63C4.
        --p->triesLeft;
        // A failed login by the PIN that opened the session ends that session, and on a FIPS card
        // its keys are cleared.
        if (m_sessionPin == c.p2) {
            m_sessionPin = 0;
            if (m_fips) m_sm.setSessionKeys({});
        }
        return status(static_cast<libapdu::u16>(0x63C0 | p->triesLeft));
    }
    // A right MAC restores the full tries.
    p->triesLeft = p->triesMax;
    p->verified = true;
    if (m_fips) {
        // The keys of r to r+4 carry the session; slot 0 is the login key itself.
        std::vector<bytes> keys;
        for (std::size_t i = 0; i < FIPS_KEYS; ++i) {
            const JavaCardPin* k = pin(static_cast<u8>(c.p2 + i));
            // A missing reference stops the gathering; with fewer than five keys no session opens
            // and m_sessionPin stays 0, though the PIN is still verified.
            if (!k) break;
            keys.push_back(k->key);
        }
        const bool complete = keys.size() == FIPS_KEYS;
        // A login at 11 gathers the keys of 11, 12, 13, 14 and 15.
        m_sm.setSessionKeys(complete ? std::move(keys) : std::vector<bytes>());
        m_sessionPin = complete ? c.p2 : 0;
    }
    return ok();
}

Response JavaFamilyApplet::change(const Command& c) {
    if (c.p1 != 0x00) return status(0x6A86);
    bytes key;
    if (!unwrap(c, KEY_LENGTH, key)) return status(0x6A80);
    JavaCardPin* p = reachable(c.p2);
    if (!p) return status(0x6A88);
    // A FIPS card takes keys only inside a session; a plain one from the PIN's own login.
    const bool allowed = m_fips ? (m_protected && m_sessionPin != 0) : p->verified;
    if (!allowed) {
        cleanse(key);
        return status(0x6982);
    }
    // The old key is wiped before it is replaced; tries and the verified flag stay as they were.
    cleanse(p->key);
    p->key = std::move(key);
    return ok();
}

Response JavaFamilyApplet::unblock(const Command& c) {
    if (c.p1 != 0x00) return status(0x6A86);
    bytes key;
    if (!unwrap(c, KEY_LENGTH, key)) return status(0x6A80);
    // The lookup goes straight to m_pins rather than through reachable, so unblock works from any
    // directory; only the administrator's verified flag guards it.
    const auto found = m_pins.find(c.p2);
    if (found == m_pins.end() || found->second.triesMax == 0) return status(0x6A88);
    const JavaCardPin* admin = pin(ADMIN);
    if (!admin || !admin->verified) {
        cleanse(key);
        return status(0x6982);
    }
    JavaCardPin& target = found->second;
    cleanse(target.key);
    target.key = std::move(key);
    // The tries come back, but the target stays unverified until its next login.
    target.triesLeft = target.triesMax;
    return ok();
}

}  // namespace simcards
