// The files in which Velt tokens keep their keys and certificates, written out from their
// description for tests: certificate files, the name file, the key-size table, object-store
// key files, and the attribute files of the FIPS object directory. And a DER certificate
// around any modulus, for blocks of every length.
#pragma once

#include <string>
#include <vector>

#include "cards/card_ber_tlv.h"
#include "libapdu.h"
#include "support/hex.h"

namespace crytest {

const libapdu::path VELT_RSA11 = {0x3F00, 0x6666, 0x1001};
const libapdu::path VELT_CERTIFICATES = {0x3F00, 0x6666, 0x1002};
const libapdu::path VELT_CAPI = {0x3F00, 0x6666, 0x6000};
const libapdu::path VELT_LKEYS = {0x3F00, 0x6666, 0x5000, 0x0201};
const libapdu::path VELT_OBJECTS = {0x3F00, 0x6666, 0x5000, 0x0220};

inline libapdu::path in(libapdu::path dir, std::initializer_list<libapdu::u16> more) {
    dir.insert(dir.end(), more);
    return dir;
}

// A trailer that stores the identifier: six bytes, a text closed by 00, the identifier, 00.
inline libapdu::bytes trailerWithId(const libapdu::bytes& id) {
    return testing_support::join({testing_support::hex("01 02 03 04 05 06 4B 45 59 00"), id, {0x00}});
}

// Two bytes, the certificate's length plus 4 (little-endian), the certificate, the trailer.
inline libapdu::bytes certificateFile(const libapdu::bytes& der, const libapdu::bytes& trailer) {
    const std::size_t length = der.size() + 4;
    return testing_support::join({{0x30, 0x82, static_cast<libapdu::u8>(length & 0xFF),
                                   static_cast<libapdu::u8>(length >> 8)},
                                  der, trailer});
}

// Entries as little-endian words.
inline libapdu::bytes sizeTable(const std::vector<libapdu::u16>& entries) {
    libapdu::bytes out;
    for (libapdu::u16 e : entries) {
        out.push_back(static_cast<libapdu::u8>(e & 0xFF));
        out.push_back(static_cast<libapdu::u8>(e >> 8));
    }
    return out;
}

// An object-store key file whose byte 11 is b.
inline libapdu::bytes objectStoreKeyFile(libapdu::u8 b) {
    libapdu::bytes file(16, 0x00);
    file[11] = b;
    return file;
}

// FIPS attribute fields: a lead byte, a length byte, the value.
inline libapdu::bytes fipsField(const libapdu::bytes& value) {
    libapdu::bytes out = {0x0F, static_cast<libapdu::u8>(value.size())};
    out.insert(out.end(), value.begin(), value.end());
    return out;
}
// A certificate object's file 0001: one byte, one field, then the identifier's field.
inline libapdu::bytes fipsCertificateAttributes(const libapdu::bytes& id) {
    return testing_support::join({{0x00}, fipsField(testing_support::hex("AA BB")), fipsField(id)});
}
// A key object's file 0001: a six-byte header, four fields, then the identifier's field.
inline libapdu::bytes fipsKeyAttributes(const libapdu::bytes& id) {
    libapdu::bytes out = testing_support::hex("80 00 00 00 00 00");
    for (libapdu::u8 i = 1; i <= 4; ++i) {
        const libapdu::bytes field = fipsField({i});
        out.insert(out.end(), field.begin(), field.end());
    }
    const libapdu::bytes last = fipsField(id);
    out.insert(out.end(), last.begin(), last.end());
    return out;
}

// A DER structure that reads as a certificate with this RSA modulus: the fifth SEQUENCE of
// the to-be-signed part holds the key. A leading 00 goes in front of a modulus with its top
// bit set, as DER wants.
inline libapdu::bytes certificateWithModulus(const libapdu::bytes& modulus) {
    using simcards::appendBerTlv;
    libapdu::bytes integer = modulus;
    if (!integer.empty() && (integer[0] & 0x80)) integer.insert(integer.begin(), 0x00);
    libapdu::bytes rsaKey;
    appendBerTlv(rsaKey, 0x02, integer);
    appendBerTlv(rsaKey, 0x02, {0x01, 0x00, 0x01});
    libapdu::bytes keySequence;
    appendBerTlv(keySequence, 0x30, rsaKey);
    keySequence.insert(keySequence.begin(), 0x00);
    libapdu::bytes bitString;
    appendBerTlv(bitString, 0x03, keySequence);
    libapdu::bytes toBeSigned;
    for (int i = 0; i < 4; ++i) appendBerTlv(toBeSigned, 0x30, {0x05, 0x00});
    appendBerTlv(toBeSigned, 0x30, bitString);
    libapdu::bytes body;
    appendBerTlv(body, 0x30, toBeSigned);
    libapdu::bytes out;
    appendBerTlv(out, 0x30, body);
    return out;
}

}  // namespace crytest
