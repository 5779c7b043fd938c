// What the Vuvizoduv PIN and biometric facets read from the card: the FCP elements of a PIN
// object or directory, read as simple TLV, the token's login type from the security
// attributes of 3F00 3000 3002, and a GET CHALLENGE answer. Every reader is held to the answer
// received; an answer that lacks what is read raises 0x6281.
#pragma once

#include "libapdu.h"

namespace libapdu {
namespace vuvizoduv {

// The login types: which credential stands for the user.
constexpr u8 LOGIN_PIN = 0x20;
constexpr u8 LOGIN_BIOMETRIC = 0x23;
constexpr u8 LOGIN_EITHER = 0x24;
constexpr u8 LOGIN_BOTH = 0x25;

// The directory whose security attributes name the login type.
extern const path LOGIN_TYPE_DIRECTORY;

// GET CHALLENGE of the eight bytes that a verification answers.
extern const bytes GET_CHALLENGE;

// The value of `tag` inside the template 62 of a SELECT answer (data, then SW1 SW2).
bytes fcpValue(const bytes& answer, u8 tag);

// Byte 1 of the security attributes (86) in the SELECT answer of LOGIN_TYPE_DIRECTORY: the
// condition that the user's credential must meet.
u8 loginTypeOf(const bytes& answer);

// The eight challenge bytes of a GET CHALLENGE answer; any other count raises 0x6281.
bytes challengeOf(const bytes& answer);

}  // namespace vuvizoduv
}  // namespace libapdu
