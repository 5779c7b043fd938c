/*
 * Sends the commands that present a PIN, counting tries and wiping them, and checks a PIN's length
 * against the selected PIN's limits.
 */
#include "apppin/pin_counting.h"

#include "apppack/pack_secrets.h"

namespace libapdu {

void CPinCounting::sendVerifying(bytes& command) {
    CWipeGuard guard(command);
    bytes answer;
    send(command, answer);
    countVerification(answer, m_info);
}

void CPinCounting::checkLength(const bytes& pin, bool lowerBound) {
    // The limits come through the virtual info(), so a family's override of it supplies them.
    const CPinInfo state = info();
    if (pin.size() > state.maxLength) Raise(0x6B00);
    if (lowerBound && pin.size() < state.minLength) Raise(0x6B00);
}

}  // namespace libapdu
