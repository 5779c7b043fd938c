// What the Vuvizoduv PIN and biometric tests share: a random source that gives known bytes,
// so that a challenge response can be written out in a transcript; the card's answers about
// PIN objects; and the responses and cryptograms a card expects, worked out with OpenSSL.
#pragma once

#include <string>

#include "libapdu.h"
#include "support/replaced_random.h"

namespace vuvtest {

// Replaces OpenSSL's generator with one that gives RANDOM_BYTE again and again, for as long
// as the object lives.
struct FixedRandom {
    static constexpr libapdu::u8 RANDOM_BYTE = 0x5C;
    testing_support::ReplacedRandomSource source = testing_support::ReplacedRandomSource::fixed(RANDOM_BYTE);
};

extern const char* const SELECT_PRIVATE;
extern const char* const PIN_STATUS;
extern const char* const CHALLENGE;

// The SELECT answer of 3F00 3000 3002 whose conditions name the login type.
std::string privateAnswer(const std::string& loginType);
// The SELECT answer of a PIN object with the given 85 value.
std::string pinAnswer(const std::string& fid, const std::string& proprietary);
// An 80 CE answer listing these references as verified.
std::string statusAnswer(const std::string& references);

// 80 20 00 00 10 and the response to the challenge (hex) for the PIN, with the host's half
// made by FixedRandom: two-key triple DES CBC under the first 16 bytes of SHA-1 of the PIN.
std::string responseCommand(const libapdu::bytes& pin, const std::string& challenge);
std::string responseCommand(const std::string& pin, const std::string& challenge);
// The challenge enciphered under a credential's key (bytes 4-19), as a ticket login sends it
// with the credential's identifier: 00 22 03 00 0C id cryptogram.
std::string ticketCommand(const libapdu::bytes& credential, const std::string& challenge);

// A credential of identifier and key for tickets of the tests.
libapdu::bytes credential();

}  // namespace vuvtest
