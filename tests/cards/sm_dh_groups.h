// Diffie-Hellman groups for the simulated Vuvizoduv card, big-endian, all with generator 2.
#pragma once

#include "libapdu.h"

namespace simcards {

// RFC 2409 group 2 (1024 bits) and RFC 3526 groups 5 (1536 bits) and 14 (2048 bits).
libapdu::bytes dhPrime1024();
libapdu::bytes dhPrime1536();
libapdu::bytes dhPrime2048();
// A safe prime of 2016 bits (252 bytes): the largest group whose public values still fit
// the one-byte Lc of the card's second key-agreement command. 2048-bit groups do not.
libapdu::bytes dhPrime2016();

}  // namespace simcards
