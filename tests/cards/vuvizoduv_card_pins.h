// The security state of the simulated Vuvizoduv card: its PIN objects with their values and
// tries, the biometric object and the two objects that combine it with the user PIN, and
// which of them the card holds as verified. It knows nothing of APDUs; the applet turns its
// commands into calls on it.
//
// Objects, each a reference and a PIN object in the MF (3F00 ref):
//   0001 global PIN, 0010 administrator PIN: plain PINs with tries of their own;
//   0020 the user PIN, which the login type 0x20 names;
//   0023 the biometric object, verified by a fingerprint match or a ticket's credential;
//   0024 verified when 0020 or 0023 is, 0025 when both are.
// 0023, 0024 and 0025 count on the tries of 0020, and report them as borrowed (kind 0F).
//
// As issued: the user PIN "1234" with 5 tries, the administrator PIN "87654321" and the
// global PIN "00000000" with 10 tries each.
//
// Tries: a wrong value lowers the object's tries and answers 63Cx (x the tries left), a
// verification with no tries left answers 6983, a right one restores the tries.
#pragma once

#include <map>

#include "libapdu.h"

namespace simcards {

class VuvizoduvPins {
public:
    static constexpr libapdu::u8 GLOBAL = 0x01;
    static constexpr libapdu::u8 ADMIN = 0x10;
    static constexpr libapdu::u8 USER = 0x20;
    static constexpr libapdu::u8 BIOMETRIC = 0x23;
    static constexpr libapdu::u8 EITHER = 0x24;
    static constexpr libapdu::u8 BOTH = 0x25;

    // The card as issued: every PIN with its value and all its tries.
    VuvizoduvPins();
    ~VuvizoduvPins();

    // The references of the MF's PIN objects.
    static const libapdu::u8 REFERENCES[6];
    // Whether the reference names an object with a value of its own (not the biometric ones).
    bool hasValue(libapdu::u8 ref) const;

    // Tag 85 of a PIN object's FCP: reference, minimum length, kind (00 plain, 01 the user PIN,
    // 0F borrowed tries), maximum length, tries left (high nibble) and tries in all (low).
    libapdu::bytes proprietary(libapdu::u8 ref) const;
    // The answer to the status command: 00 n, then 3-byte records of the verified references.
    libapdu::bytes statusRecords() const;
    // Whether an access condition of the card's security attributes is met: 00 always, FF
    // never, a reference when its object is verified.
    bool satisfies(libapdu::u8 condition) const;
    bool isVerified(libapdu::u8 ref) const;

    // A verification of `ref` (or of the object whose tries it borrows) with the given
    // outcome: the status word of its answer.
    libapdu::u16 verify(libapdu::u8 ref, bool right);
    bool matches(libapdu::u8 ref, const libapdu::bytes& candidate) const;
    const libapdu::bytes& value(libapdu::u8 ref) const;
    // A new value; `unblock` also restores the tries and drops the verification.
    void setValue(libapdu::u8 ref, const libapdu::bytes& value, bool unblock);
    void logout(libapdu::u8 ref);
    // Applet selection and reset: nothing verified.
    void forgetVerifications();

    // Setting up.
    void setTries(libapdu::u8 ref, libapdu::u8 left, libapdu::u8 max);
    libapdu::u8 triesLeft(libapdu::u8 ref) const;

private:
    struct Pin {
        libapdu::bytes value;
        libapdu::u8 triesLeft = 0;
        libapdu::u8 triesMax = 0;
        bool verified = false;
    };
    // The object whose tries `ref` counts on.
    Pin& counter(libapdu::u8 ref);
    const Pin& counter(libapdu::u8 ref) const;

    std::map<libapdu::u8, Pin> m_pins;
    bool m_biometricVerified = false;
};

}  // namespace simcards
