/*
 * Holds the card's PIN state in a map keyed by reference for the three objects that have values,
 * plus one flag for the biometric object. The biometric references have no map entry: counter()
 * sends them to the user PIN's entry for tries, and isVerified() combines the flag with the user
 * PIN's state. The applet's commands change this state through verify, logout and setValue, and
 * read it back through satisfies, proprietary and statusRecords.
 */
#include "cards/vuvizoduv_card_pins.h"

#include <stdexcept>
#include <string>

#include "cards/sm_card_crypto.h"

namespace simcards {

using libapdu::bytes;
using libapdu::u16;
using libapdu::u8;

namespace {

constexpr u8 MIN_LENGTH = 4;
constexpr u8 MAX_LENGTH = 16;
constexpr u8 KIND_PLAIN = 0x00;
constexpr u8 KIND_USER = 0x01;
constexpr u8 KIND_BORROWED = 0x0F;

bytes text(const std::string& s) { return bytes(s.begin(), s.end()); }

bool borrowsTries(u8 ref) {
    return ref == VuvizoduvPins::BIOMETRIC || ref == VuvizoduvPins::EITHER ||
           ref == VuvizoduvPins::BOTH;
}

}  // namespace

const u8 VuvizoduvPins::REFERENCES[6] = {GLOBAL, ADMIN, USER, BIOMETRIC, EITHER, BOTH};

VuvizoduvPins::VuvizoduvPins() {
    m_pins[GLOBAL] = Pin{text("00000000"), 10, 10, false};
    m_pins[ADMIN] = Pin{text("87654321"), 10, 10, false};
    m_pins[USER] = Pin{text("1234"), 5, 5, false};
}

VuvizoduvPins::~VuvizoduvPins() {
    for (auto& entry : m_pins) cleanse(entry.second.value);
}

bool VuvizoduvPins::hasValue(u8 ref) const { return m_pins.count(ref) != 0; }

VuvizoduvPins::Pin& VuvizoduvPins::counter(u8 ref) {
    // BIOMETRIC, EITHER and BOTH resolve to USER. Any other reference without an entry throws.
    const auto found = m_pins.find(borrowsTries(ref) ? USER : ref);
    if (found == m_pins.end()) throw std::invalid_argument("card: no such PIN object");
    return found->second;
}

const VuvizoduvPins::Pin& VuvizoduvPins::counter(u8 ref) const {
    return const_cast<VuvizoduvPins*>(this)->counter(ref);
}

bytes VuvizoduvPins::proprietary(u8 ref) const {
    const Pin& tries = counter(ref);
    const u8 kind = borrowsTries(ref) ? KIND_BORROWED : ref == USER ? KIND_USER : KIND_PLAIN;
    // Example of the last byte: the user PIN with 3 of 5 tries left gives 0x35.
    return {ref, MIN_LENGTH, kind, MAX_LENGTH,
            static_cast<u8>(tries.triesLeft << 4 | (tries.triesMax & 0x0F))};
}

bool VuvizoduvPins::isVerified(u8 ref) const {
    switch (ref) {
        case BIOMETRIC:
            return m_biometricVerified;
        case EITHER:
            return isVerified(USER) || m_biometricVerified;
        case BOTH:
            return isVerified(USER) && m_biometricVerified;
    }
    const auto found = m_pins.find(ref);
    return found != m_pins.end() && found->second.verified;
}

bool VuvizoduvPins::satisfies(u8 condition) const {
    if (condition == 0x00) return true;
    if (condition == 0xFF) return false;
    return isVerified(condition);
}

bytes VuvizoduvPins::statusRecords() const {
    bytes records;
    // Records follow the order of REFERENCES. With only the user PIN verified, 20 and 24 qualify,
    // giving 00 02 20 00 00 24 00 00.
    for (u8 ref : REFERENCES)
        if (isVerified(ref)) records.insert(records.end(), {ref, 0x00, 0x00});
    bytes out = {0x00, static_cast<u8>(records.size() / 3)};
    out.insert(out.end(), records.begin(), records.end());
    return out;
}

u16 VuvizoduvPins::verify(u8 ref, bool right) {
    Pin& tries = counter(ref);
    // A counter with no tries left answers 6983 before anything changes, so even a right value
    // cannot unblock it.
    if (tries.triesLeft == 0) return 0x6983;
    if (ref == BIOMETRIC)
        m_biometricVerified = right;
    else
        m_pins.at(ref).verified = right;
    if (right) {
        tries.triesLeft = tries.triesMax;
        return 0x9000;
    }
    // A wrong value also clears the verification. For example, 5 tries left drop to 4 and the
    // answer is 63C4.
    --tries.triesLeft;
    return static_cast<u16>(0x63C0 | tries.triesLeft);
}

bool VuvizoduvPins::matches(u8 ref, const bytes& candidate) const {
    return sameMac(m_pins.at(ref).value, candidate);
}

const bytes& VuvizoduvPins::value(u8 ref) const { return m_pins.at(ref).value; }

void VuvizoduvPins::setValue(u8 ref, const bytes& value, bool unblock) {
    Pin& pin = m_pins.at(ref);
    // The old value is wiped before it is replaced. Without unblock, the tries and verification
    // stay as they were.
    cleanse(pin.value);
    pin.value = value;
    if (unblock) {
        pin.triesLeft = pin.triesMax;
        pin.verified = false;
    }
}

void VuvizoduvPins::logout(u8 ref) {
    // Logging out 24 or 25 drops both the user PIN's verification and the biometric state.
    if (ref == BIOMETRIC || ref == EITHER || ref == BOTH) m_biometricVerified = false;
    if (ref == EITHER || ref == BOTH) m_pins.at(USER).verified = false;
    const auto found = m_pins.find(ref);
    if (found != m_pins.end()) found->second.verified = false;
}

void VuvizoduvPins::forgetVerifications() {
    m_biometricVerified = false;
    for (auto& entry : m_pins) entry.second.verified = false;
}

void VuvizoduvPins::setTries(u8 ref, u8 left, u8 max) {
    Pin& pin = m_pins.at(ref);
    pin.triesLeft = left;
    pin.triesMax = max;
}

u8 VuvizoduvPins::triesLeft(u8 ref) const { return counter(ref).triesLeft; }

}  // namespace simcards
