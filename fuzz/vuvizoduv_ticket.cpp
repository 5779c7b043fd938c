// Authentication tickets from arbitrary text: the recogniser and the reader of Vuvizoduv
// logins must never read outside the decoded bytes, whatever the caller hands them in place
// of a PIN. The first input byte picks the text: the rest of the input as it is, or that rest
// taken as the part behind the digest and sealed with a digest that matches, so that the
// element reader is reached.
//
// The one outcome besides an answer that the reader's design allows: a decoding without a
// readable element 01 lets the TLV reader's int 0 pass.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "appbio/qv_auth_ticket.h"
#include "crypto_sm.h"
#include "libapdu.helper.h"

using libapdu::bytes;

namespace {

// 24 + 131 bytes: 208 characters of base64.
const std::size_t SEALED_BODY = 131;

bytes sealedText(const std::uint8_t* data, std::size_t size) {
    bytes body(data, data + size);
    body.resize(SEALED_BODY, 0x00);
    bytes decoded(24, 0);
    libapdu::crypto_halvik_md5_24(body.data(), body.size(), nullptr, 0, decoded.data(), decoded.size());
    decoded.insert(decoded.end(), body.begin(), body.end());
    const std::string text = libapdu::base64_encode(decoded);
    return bytes(text.begin(), text.end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bytes text = (data[0] & 1) ? sealedText(data + 1, size - 1) : bytes(data + 1, data + size);

    bool ticket = false;
    try {
        ticket = libapdu::QvAuthHelper::is_bio_ticket(text);
    } catch (int) {
    }
    libapdu::QvAuthTicket record;
    try {
        libapdu::QvAuthHelper::decode_ticket(text, record);
    } catch (int) {
        // A text the recogniser took must decode.
        if (ticket) std::abort();
    }
    if (!ticket) return 0;
    // A recognised ticket fills the whole record: nothing of what the caller set survives.
    libapdu::QvAuthTicket other;
    other.setRecord(bytes(libapdu::QvAuthTicket::SIZE, 0xFF));
    libapdu::QvAuthHelper::decode_ticket(text, other);
    if (other.record() != record.record()) std::abort();
    return 0;
}
