// The key computations of a Java-family card, done on the card's side with OpenSSL so that
// the card shares no code with the library it talks to.
#pragma once

#include "libapdu.h"

namespace simcards {

// 24-byte key from a PIN and the card's 20-byte salt: PKCS#12 (RFC 7292 B.2) with SHA-1,
// 999 iterations and the diversifier as ID byte; the password is the PIN's bytes each
// widened to two (00 b), closed by 00 00.
libapdu::bytes javaCardKey(const libapdu::bytes& pin, const libapdu::bytes& salt,
                           int diversifier);

// The Java administrator PIN's 24-byte key: MD5(00 || PIN) || MD5(01 || PIN) read as a bit
// stream, least significant bit of each byte first, seven bits to every key byte.
libapdu::bytes javaCardAdminKey(const libapdu::bytes& pin);

// What the host must answer to a challenge: the 8 challenge bytes enciphered under the
// three-key triple-DES key.
libapdu::bytes javaCardResponse(const libapdu::bytes& key, const libapdu::bytes& challenge);

}  // namespace simcards
