// Authentication tickets for Vuvizoduv tokens, made as the component that issues them would:
// base64 text of a keyless digest followed by one simple-TLV element 01 that holds the login
// type (4 bytes, little-endian), a biometric credential (a 4-byte identifier and a 16-byte
// two-key triple-DES key), the PIN in 30 UTF-16LE characters and a 45-byte trailer. Built
// with OpenSSL alone, so the library's reader is checked against an issuer that shares no
// code with it. The pieces are offered apart so that tests can make damaged tickets.
#pragma once

#include <cstdint>
#include <string>

#include "libapdu.h"

namespace simcards {

struct TicketContents {
    std::int32_t authType = 0x20;
    // 20 bytes: identifier, then key. Empty stands for 20 zero bytes.
    libapdu::bytes credential;
    // At most 30 characters; the rest of the field is zero.
    std::u16string pin;
};

// The 129-byte record of the contents.
libapdu::bytes ticketRecord(const TicketContents& contents);
// 24 bytes from MD5(00 || data) and MD5(01 || data), read as a bit stream least significant
// bit first, seven bits to an output byte.
libapdu::bytes ticketDigest(const libapdu::bytes& data);
// The digest of `body`, then `body`: the decoded ticket.
libapdu::bytes sealTicket(const libapdu::bytes& body);
// RFC 4648 base64.
std::string base64Text(const libapdu::bytes& data);
// The text of a well-made ticket: base64 of the sealed element 01 with the record.
std::string issueTicket(const TicketContents& contents);

}  // namespace simcards
