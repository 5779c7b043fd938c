/*
 * Builds a ticket as a base64 string. A fixed-layout record holds an authentication type, a
 * 20-byte credential and a PIN; it is wrapped in a tag 01 element, and a 24-byte digest of that
 * element is put in front. The record is 4 + 20 + 60 + 45 = 129 bytes, so the element is 131 bytes
 * and the sealed ticket 155.
 */
#include "cards/vuvizoduv_ticket.h"

#include <openssl/evp.h>

#include <stdexcept>

#include "cards/sm_card_crypto.h"

namespace simcards {

using libapdu::bytes;
using libapdu::u8;

namespace {

constexpr std::size_t CREDENTIAL = 20;
constexpr std::size_t PIN_CHARACTERS = 30;
constexpr std::size_t TRAILER = 45;
constexpr std::size_t DIGEST = 24;
constexpr u8 TAG_TICKET = 0x01;

bytes md5Of(u8 prefix, const bytes& data) {
    bytes input;
    input.push_back(prefix);
    input.insert(input.end(), data.begin(), data.end());
    return md5(input);
}

}  // namespace

bytes ticketRecord(const TicketContents& contents) {
    if (!contents.credential.empty() && contents.credential.size() != CREDENTIAL)
        throw std::invalid_argument("issuer: a credential is 20 bytes");
    if (contents.pin.size() > PIN_CHARACTERS) throw std::invalid_argument("issuer: PIN too long");
    bytes record;
    const auto type = static_cast<std::uint32_t>(contents.authType);
    // Little-endian: type 2 gives 02 00 00 00.
    for (int i = 0; i < 4; ++i) record.push_back(static_cast<u8>(type >> (8 * i)));
    if (contents.credential.empty())
        record.insert(record.end(), CREDENTIAL, 0x00);
    else
        record.insert(record.end(), contents.credential.begin(), contents.credential.end());
    // Each UTF-16 unit is written low byte first, and the unused places up to 30 are zero.
    for (std::size_t i = 0; i < PIN_CHARACTERS; ++i) {
        const char16_t c = i < contents.pin.size() ? contents.pin[i] : u'\0';
        record.push_back(static_cast<u8>(c & 0xFF));
        record.push_back(static_cast<u8>(c >> 8));
    }
    // What the issuer keeps for itself.
    for (std::size_t i = 0; i < TRAILER; ++i) record.push_back(static_cast<u8>(0xA0 + i));
    return record;
}

bytes ticketDigest(const bytes& data) {
    bytes stream = md5Of(0x00, data);
    const bytes second = md5Of(0x01, data);
    stream.insert(stream.end(), second.begin(), second.end());
    bytes out(DIGEST, 0x00);
    // Only the first 168 bits of the 32-byte stream are used, taken 7 per output byte from the low
    // bit up, so the top bit of every output byte is 0. For example, j 2 and k 3 read bit 17,
    // which is bit 1 of stream[2].
    for (std::size_t j = 0; j < DIGEST; ++j)
        for (std::size_t k = 0; k < 7; ++k) {
            const std::size_t bit = 7 * j + k;
            if (stream[bit / 8] >> (bit % 8) & 1) out[j] = static_cast<u8>(out[j] | 1 << k);
        }
    return out;
}

bytes sealTicket(const bytes& body) {
    bytes out = ticketDigest(body);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::string base64Text(const bytes& data) {
    // EVP_EncodeBlock writes 4 characters for each 3 bytes plus a terminating NUL. The +1 leaves
    // room for the NUL and the resize drops it, so 155 bytes give 208 characters.
    std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]), data.data(),
                                        static_cast<int>(data.size()));
    out.resize(static_cast<std::size_t>(written));
    return out;
}

std::string issueTicket(const TicketContents& contents) {
    const bytes record = ticketRecord(contents);
    bytes element = {TAG_TICKET, static_cast<u8>(record.size())};
    element.insert(element.end(), record.begin(), record.end());
    return base64Text(sealTicket(element));
}

}  // namespace simcards
