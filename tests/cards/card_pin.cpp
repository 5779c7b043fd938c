/*
 * Checks a presented value against the stored PIN, comparing in constant time and updating the try
 * count and verified flag that the accessors report.
 */
#include "cards/card_pin.h"

#include <openssl/crypto.h>

namespace simcards {

CardPin::CardPin(libapdu::bytes value, libapdu::u8 triesMax)
    : m_value(std::move(value)), m_max(triesMax) {}

CardPin::Check CardPin::present(const libapdu::bytes& value) {
    // Each presentation first drops verification, so only an Accepted answer leaves the PIN
    // verified.
    m_verified = false;
    if (blocked()) return Check::Blocked;
    const bool same = value.size() == m_value.size() &&
                      CRYPTO_memcmp(value.data(), m_value.data(), value.size()) == 0;
    if (same) {
        m_used = 0;
        m_verified = true;
        return Check::Accepted;
    }
    ++m_used;
    // With triesMax 3, the third wrong value in a row makes m_used 3, and the answer is Blocked
    // rather than Wrong.
    return blocked() ? Check::Blocked : Check::Wrong;
}

}  // namespace simcards
