// The authentication ticket of Vuvizoduv tokens: 208 characters of base64 that a login takes
// in place of the PIN. Decoded, a ticket is 155 bytes: a keyless 24-byte digest of everything
// after it, then one simple-TLV element 01 of 129 bytes holding the record below. The record
// carries the credentials of one login (a biometric credential, the PIN, or both) and which
// of them the login uses; the card itself proves them.
//
// A ticket holds a PIN and a key: the record and every decoded copy of it are wiped after use,
// and nothing of it is logged or put into an error.
#pragma once

#include <cstdint>

#include "libapdu.h"

namespace libapdu {

struct QvAuthTicket {
    static constexpr std::size_t CREDENTIAL_SIZE = 20;
    static constexpr std::size_t PIN_CHARACTERS = 30;
    static constexpr std::size_t TRAILER_SIZE = 45;
    // The record as the ticket carries it: the PIN in UTF-16LE, two bytes a character.
    static constexpr std::size_t SIZE =
        4 + CREDENTIAL_SIZE + 2 * PIN_CHARACTERS + TRAILER_SIZE;

    // A login type: 0x20 PIN, 0x23 biometric, 0x24 either, 0x25 both (little-endian).
    std::int32_t authType = 0;
    // Bytes 0-3 the credential's identifier, bytes 4-19 its two-key triple-DES key.
    u8 bioCredential[CREDENTIAL_SIZE] = {};
    // One UTF-16 code unit per element; the PIN ends at the first zero.
    wchar_t pinText[PIN_CHARACTERS] = {};
    u8 trailer[TRAILER_SIZE] = {};

    QvAuthTicket() = default;
    ~QvAuthTicket();
    QvAuthTicket(const QvAuthTicket&) = delete;
    QvAuthTicket& operator=(const QvAuthTicket&) = delete;

    // The record's SIZE bytes, and the fields read back from such bytes.
    bytes record() const;
    void setRecord(const bytes& image);
};

class QvAuthHelper {
public:
    // Whether the text is a ticket: exactly 208 characters, a digest that matches, and an
    // element 01 of exactly the record's size that the decoding holds whole. Once the digest
    // matches, a decoding without a readable element 01 lets the TLV reader's int 0 pass.
    static bool is_bio_ticket(const bytes& text);

    // Copies the record of the text's element 01 into `ticket`, as far as the element
    // reaches within the decoding; the rest of `ticket` stays as it was. Neither the length
    // nor the digest is checked. Without a readable element 01 the TLV reader's int 0 passes.
    static void decode_ticket(const bytes& text, QvAuthTicket& ticket);

    static constexpr std::size_t TEXT_LENGTH = 208;
    static constexpr std::size_t DIGEST_SIZE = 24;

private:
    // The base64 decoding of the text; the caller wipes it.
    static bytes decoded(const bytes& text);
    // The element 01 behind the digest of decoded ticket bytes: its value as far as `data`
    // holds it, and the length its header claims.
    struct Element {
        const u8* value;
        std::size_t present;
        std::size_t claimed;
    };
    static Element ticketElement(const bytes& data);
};

}  // namespace libapdu
