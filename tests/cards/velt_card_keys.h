// The key computations of a Velt card. They are those of the Java-family cards (the same
// MD5-based key, the same PKCS#12 derivation with the card's salt, the same challenge
// response), done on the card's side with OpenSSL; only the names say which card uses them.
#pragma once

#include "cards/applet_java_keys.h"

namespace simcards {

// 24-byte key of a PIN alone: MD5(00 || PIN) || MD5(01 || PIN), seven bits to every byte.
inline libapdu::bytes veltPinKey(const libapdu::bytes& pin) { return javaCardAdminKey(pin); }

// 24-byte key from a PIN and the card's 20-byte salt: PKCS#12 with SHA-1, 999 iterations and
// the diversifier as ID byte.
inline libapdu::bytes veltSaltKey(const libapdu::bytes& pin, const libapdu::bytes& salt,
                                  int diversifier) {
    return javaCardKey(pin, salt, diversifier);
}

// What the host must answer to an 8-byte challenge: the challenge enciphered under the key.
inline libapdu::bytes veltResponse(const libapdu::bytes& key, const libapdu::bytes& challenge) {
    return javaCardResponse(key, challenge);
}

}  // namespace simcards
