// The Vuvizoduv card's side of the key agreement played by a test with a fixed card
// exponent and a fixed R, so that the test knows the session keys and can build every
// protected piece itself (OpenSSL doing the arithmetic and the cryptography).
#pragma once

#include "libapdu.h"
#include "sm_senders.h"

namespace smtest {

struct DhScript {
    DhScript();

    libapdu::bytes p;
    libapdu::bytes g;
    libapdu::bytes b;  // the card's exponent
    libapdu::bytes r;
    // Known once the host's public value has arrived.
    libapdu::bytes encKey;
    libapdu::bytes macKey;

    // g^b mod p.
    libapdu::bytes y() const;
    // Objects 80 g, 81 p, 82 y, then 90 00.
    libapdu::bytes firstAnswer() const;
    // Adds both key-agreement steps to the card: the first answered with firstAnswer(),
    // the second checked for its form, used to derive the keys and answered with R.
    void agreeOn(PlayedCard& card);

    // The protected piece the host must send for this header (CLA already with its bits),
    // data and counter.
    libapdu::bytes piece(const libapdu::bytes& header, const libapdu::bytes& data,
                         libapdu::u8 counter) const;
    // A step expecting that piece and answering with `answer`.
    PlayedCard::Step expectPiece(libapdu::bytes header, libapdu::bytes data, libapdu::u8 counter,
                                 libapdu::bytes answer) const;
};

// base^exponent mod modulus, big-endian, without leading zero bytes.
libapdu::bytes modPow(const libapdu::bytes& base, const libapdu::bytes& exponent,
                      const libapdu::bytes& modulus);
// The number padded to whole 32-bit words.
libapdu::bytes inWords(libapdu::bytes number);
// Objects 80 g, 81 p, 82 y in that order, in BER-TLV.
libapdu::bytes groupObjects(const libapdu::bytes& g, const libapdu::bytes& p,
                            const libapdu::bytes& y);
libapdu::bytes berTlv(libapdu::u8 tag, const libapdu::bytes& value);

}  // namespace smtest
