#include "appcry/cry_velt.h"

namespace libapdu {

namespace {

// Key lengths in bytes.
const u16 SHORT_KEY = 128;

const std::size_t STATUS_ANSWER = 256 + 2;
const u8 TAG_KEY_REFERENCE = 0x83;

// The reference under which the card keeps key number k.
u8 keyReference(u8 k) { return static_cast<u8>(2 * k + 3); }

}  // namespace

CCryVelt::CCryVelt(IApplet* applet) : CCryVeltFamily(applet, {SHORT_KEY}) {}

void CCryVelt::prepareKey(const CCryptoInfo& container) {
    // The last element of a key's path is its key number.
    const u8 k = static_cast<u8>(container.path.back() & 0xFF);
    applet()->facetsFs()->select(RSA11_PATH);

    bytes answer(STATUS_ANSWER, 0);
    send({0x00, 0x22, 0x03, 0xFE, 0x00}, answer);
    checkSW(answer);

    bytes reference;
    reference << TAG_KEY_REFERENCE << 0x01 << keyReference(k);
    bytes command = {0x00, 0x22, 0x01, 0xB8};
    add_1(command, reference);
    command << 0x00;
    answer.assign(STATUS_ANSWER, 0);
    send(command, answer);
    checkSW(answer);
}

void CCryVelt::transmit(const bytes& command, bytes& answer) { send(command, answer); }

}  // namespace libapdu
