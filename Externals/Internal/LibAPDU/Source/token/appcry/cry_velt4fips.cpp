#include "appcry/cry_velt4fips.h"

namespace libapdu {

namespace {

// Key lengths in bytes.
const u16 SHORT_KEY = 128;
const std::size_t STATUS_ANSWER = 256 + 2;

}  // namespace

CCryVelt4Fips::CCryVelt4Fips(IApplet* applet) : CCryVeltFamily(applet, {SHORT_KEY}) {}

void CCryVelt4Fips::prepareKey(const CCryptoInfo& container) {
    // A container's path is its key object's directory; the card takes the key it holds.
    applet()->facetsFs()->select(container.path);
    bytes answer(STATUS_ANSWER, 0);
    send({0x00, 0x22, 0x03, 0x33, 0x00}, answer);
    checkSW(answer);
}

void CCryVelt4Fips::transmit(const bytes& command, bytes& answer) {
    applet()->pack()->sm(command, answer);
}

}  // namespace libapdu
