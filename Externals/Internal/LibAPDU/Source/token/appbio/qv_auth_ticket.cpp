/*
 * Converts the 129-byte ticket record to and from its fields, and finds the record's element in
 * decoded ticket bytes. record and setRecord place the type, credential, PIN and trailer at fixed
 * offsets, little-endian throughout. decoded turns the base64 text into bytes, and ticketElement
 * walks the simple-TLV elements that follow the 24-byte digest.
 */
#include "appbio/qv_auth_ticket.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <string>

#include "libapdu.helper.h"
#include "tlv.h"

namespace libapdu {

namespace {

constexpr u32 TAG_TICKET = 0x01;
constexpr std::size_t AUTH_TYPE_AT = 0;
constexpr std::size_t CREDENTIAL_AT = 4;
constexpr std::size_t PIN_AT = CREDENTIAL_AT + QvAuthTicket::CREDENTIAL_SIZE;
// The PIN starts at 4 + 20 = 24 and the trailer at 24 + 2 * 30 = 84, so the trailer ends at SIZE,
// 129.
constexpr std::size_t TRAILER_AT = PIN_AT + 2 * QvAuthTicket::PIN_CHARACTERS;

}  // namespace

// Every field is wiped, and copying is deleted, so the struct itself never makes a second copy of
// the PIN or the key.
QvAuthTicket::~QvAuthTicket() {
    OPENSSL_cleanse(&authType, sizeof authType);
    OPENSSL_cleanse(bioCredential, sizeof bioCredential);
    OPENSSL_cleanse(pinText, sizeof pinText);
    OPENSSL_cleanse(trailer, sizeof trailer);
}

bytes QvAuthTicket::record() const {
    bytes image(SIZE, 0);
    const u32 type = static_cast<u32>(authType);
    // Little-endian: type 0x25 gives the bytes 25 00 00 00.
    for (std::size_t i = 0; i < 4; ++i) image[AUTH_TYPE_AT + i] = static_cast<u8>(type >> (8 * i));
    std::copy(bioCredential, bioCredential + CREDENTIAL_SIZE, image.begin() + CREDENTIAL_AT);
    for (std::size_t i = 0; i < PIN_CHARACTERS; ++i) {
        // Only the low 16 bits of each wchar_t are kept, low byte first, so 'A' gives 41 00.
        const u32 unit = static_cast<u32>(pinText[i]);
        image[PIN_AT + 2 * i] = static_cast<u8>(unit);
        image[PIN_AT + 2 * i + 1] = static_cast<u8>(unit >> 8);
    }
    std::copy(trailer, trailer + TRAILER_SIZE, image.begin() + TRAILER_AT);
    return image;
}

void QvAuthTicket::setRecord(const bytes& image) {
    // Any length but 129 raises before any field changes.
    if (image.size() != SIZE) Raise(0x6B00);
    u32 type = 0;
    // i counts down from 3 so the top byte goes in first: the bytes 25 00 00 00 give 0x25.
    for (std::size_t i = 4; i-- > 0;) type = type << 8 | image[AUTH_TYPE_AT + i];
    authType = static_cast<std::int32_t>(type);
    std::copy(image.begin() + CREDENTIAL_AT, image.begin() + PIN_AT, bioCredential);
    for (std::size_t i = 0; i < PIN_CHARACTERS; ++i)
        pinText[i] = static_cast<wchar_t>(image[PIN_AT + 2 * i] | image[PIN_AT + 2 * i + 1] << 8);
    std::copy(image.begin() + TRAILER_AT, image.end(), trailer);
}

bytes QvAuthHelper::decoded(const bytes& text) {
    std::string characters(text.begin(), text.end());
    bytes data = base64_decode(characters);
    // The string copy of the ticket text is wiped here; the returned bytes are left for the caller
    // to wipe.
    OPENSSL_cleanse(&characters[0], characters.size());
    return data;
}

QvAuthHelper::Element QvAuthHelper::ticketElement(const bytes& data) {
    // Decodings that end inside the digest hold nothing after it.
    const u8* at = data.data() + std::min(data.size(), DIGEST_SIZE);
    const u8* const stop = data.data() + data.size();
    while (at != stop) {
        const CTLV::Header h = CTLV::header(at, stop);
        // A header that claims 129 bytes with only 100 left gives a present of 100.
        const std::size_t present = std::min(h.claimed, static_cast<std::size_t>(stop - h.value));
        // An element 01 that claims more than the decoding holds is read as far as the
        // decoding goes; any other element cut short ends the lookup.
        if (h.tag == TAG_TICKET) return {h.value, present, h.claimed};
        if (present < h.claimed) throw 0;
        at = h.value + h.claimed;
    }
    // Reaching the end without an element 01 throws int 0 as well.
    throw 0;
}

}  // namespace libapdu
