// The biometric commands of the simulated Vuvizoduv card.
#include "cards/applet_vuvizoduv.h"
#include "cards/sm_card_crypto.h"

namespace simcards {

using libapdu::bytes;
using libapdu::u8;

namespace {

// Finger numbers run from 1 to 10; enrol refuses any others.
constexpr u8 FIRST_FINGER = 1;
constexpr u8 LAST_FINGER = 10;
constexpr u8 TAG_TEMPLATE = 0x62;
constexpr u8 TAG_BIOMETRIC = 0x81;
constexpr u8 TAG_PUBLIC = 0x82;
constexpr u8 TAG_FINGER = 0x83;
constexpr u8 TAG_ALGORITHM = 0x84;
constexpr u8 TAG_FINGERS = 0xEA;
// P1 values for biometricVerify: 02 for match on card and 03 for ticket login.
constexpr u8 MATCH = 0x02;
constexpr u8 TICKET = 0x03;
// Ticket login data is a 4-byte credential ID followed by an 8-byte cryptogram.
constexpr std::size_t CREDENTIAL_ID = 4;
constexpr std::size_t CHALLENGE = 8;

// The one-byte value of a tag, or nothing.
bool oneByte(const std::vector<BerTlv>& elements, u8 tag, u8& out) {
    // Uses the first element with the tag; an absent tag or a value that is not exactly one byte
    // gives false.
    const BerTlv* e = findBerTlv(elements, tag);
    if (!e || e->value.size() != 1) return false;
    out = e->value[0];
    return true;
}

bool isFinger(u8 finger) { return finger >= FIRST_FINGER && finger <= LAST_FINGER; }

}  // namespace

Response VuvizoduvApplet::biometricData(const Command& c) {
    // Takes no command data; P1 00 lists every slot, and any other P1 names one finger.
    if (c.p2 != 0x00 || !c.data.empty()) return status(0x6A86);
    Response out;
    if (c.p1 == 0x00) {
        bytes slots(LAST_FINGER, 0x00);
        // The slot of finger n, at index n-1, holds n+1, and unenrolled slots hold 00. For
        // example, finger 3 puts 04 at index 2. The index stays in range because enrol stores only
        // fingers 1 to 10.
        for (const auto& f : m_fingers) slots[f.first - FIRST_FINGER] = static_cast<u8>(f.first + 1);
        appendBerTlv(out.data, TAG_FINGERS, slots);
        return out;
    }
    const auto found = m_fingers.find(c.p1);
    // A finger that is not enrolled answers 6A88.
    if (found == m_fingers.end()) return status(0x6A88);
    appendBerTlv(out.data, TAG_FINGER, {c.p1});
    appendBerTlv(out.data, TAG_PUBLIC, found->second.publicData);
    return out;
}

Response VuvizoduvApplet::biometricVerify(const Command& c) {
    if (c.p2 != 0x00) return status(0x6A86);
    if (c.p1 == MATCH) return matchOnCard(c);
    if (c.p1 == TICKET) return ticketLogin(c);
    return status(0x6A86);
}

Response VuvizoduvApplet::matchOnCard(const Command& c) {
    std::vector<BerTlv> outer;
    std::vector<BerTlv> inner;
    u8 finger = 0;
    // The data must be exactly one 62 object holding a one-byte 83 finger and an 81 template.
    if (!parseBerTlv(c.data, outer) || outer.size() != 1 || outer[0].tag != TAG_TEMPLATE ||
        !parseBerTlv(outer[0].value, inner) || !oneByte(inner, TAG_FINGER, finger) ||
        !findBerTlv(inner, TAG_BIOMETRIC))
        return status(0x6A80);
    const auto found = m_fingers.find(finger);
    if (found == m_fingers.end()) return status(0x6A88);
    const bytes& enrolled = found->second.fingerTemplate;
    // The match is exact byte equality with the enrolled template; m_pins.verify turns the outcome
    // into the status.
    const bool same = findBerTlv(inner, TAG_BIOMETRIC)->value == enrolled;
    const libapdu::u16 sw = m_pins.verify(VuvizoduvPins::BIOMETRIC, same);
    if (sw != 0x9000) return status(sw);
    // What the card vouches for: a digest of the template that matched.
    return ok(sha1(enrolled));
}

Response VuvizoduvApplet::ticketLogin(const Command& c) {
    if (c.data.size() != CREDENTIAL_ID + CHALLENGE) return status(0x6700);
    const VuvizoduvObject* object = currentPin();
    // Answers 6985 when no PIN is current, when the current PIN has a value, or when takeChallenge
    // gives nothing.
    if (!object || m_pins.hasValue(static_cast<u8>(object->fid))) return status(0x6985);
    bytes challenge = takeChallenge();
    if (challenge.empty()) return status(0x6985);
    const bytes key(TICKET_CREDENTIAL.begin() + CREDENTIAL_ID, TICKET_CREDENTIAL.end());
    // The expected answer is the first 4 bytes of TICKET_CREDENTIAL followed by the challenge
    // encrypted under the remaining bytes.
    bytes expected(TICKET_CREDENTIAL.begin(), TICKET_CREDENTIAL.begin() + CREDENTIAL_ID);
    const bytes cryptogram = tdesCbcEncrypt(key, {}, challenge);
    expected.insert(expected.end(), cryptogram.begin(), cryptogram.end());
    cleanse(challenge);
    // m_pins.verify receives whether the data matched and supplies the status word.
    return status(m_pins.verify(VuvizoduvPins::BIOMETRIC, sameMac(expected, c.data)));
}

Response VuvizoduvApplet::enrol(const std::vector<BerTlv>& elements, bool opened) {
    // Refuses with 6982 unless opened; only after that are the elements checked.
    if (!opened) return status(0x6982);
    u8 finger = 0;
    const BerTlv* fingerTemplate = findBerTlv(elements, TAG_BIOMETRIC);
    const BerTlv* publicData = findBerTlv(elements, TAG_PUBLIC);
    if (!oneByte(elements, TAG_FINGER, finger) || !isFinger(finger) || !fingerTemplate ||
        fingerTemplate->value.empty() || !publicData)
        return status(0x6A80);
    const BerTlv* algorithm = findBerTlv(elements, TAG_ALGORITHM);
    // An empty 84 algorithm is stored when none is given, and enrolling a finger again replaces
    // its earlier entry.
    m_fingers[finger] = Finger{fingerTemplate->value, publicData->value,
                               algorithm ? algorithm->value : bytes()};
    return ok();
}

Response VuvizoduvApplet::erase(const std::vector<BerTlv>& elements) {
    u8 finger = 0;
    // The finger comes from a one-byte EA element; a format error answers 6A80 before the
    // verification check.
    if (!oneByte(elements, TAG_FINGERS, finger)) return status(0x6A80);
    if (!m_pins.isVerified(VuvizoduvPins::EITHER)) return status(0x6982);
    // Answers 6A88 when that finger has no entry.
    if (m_fingers.erase(finger) == 0) return status(0x6A88);
    return ok();
}

}  // namespace simcards
