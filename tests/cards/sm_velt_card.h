// The card side of the Velt secure messaging, in the data-object style of ISO/IEC 7816-4:
// a protected command (CLA with bits 0C) carries its data triple-DES encrypted in object 87
// behind a padding-content indicator, the expected length in object 97 and a retail MAC in
// object 8E; the answer carries objects 87 and 8E the same way. The keys are the session
// keys the PIN facet derives at login; until the card derives them itself, the card and
// the tests agree on fixed ones.
#pragma once

#include <functional>
#include <vector>

#include "cards/command.h"
#include "cards/response.h"

namespace simcards {

// Five 24-byte keys, slot 0 to 4, for tests to put into the library's key slots; the
// channel uses slot 1 for the MACs and slot 3 for the cipher.
const std::vector<libapdu::bytes>& veltTestSessionKeys();

class VeltSecureChannel {
public:
    using Inner = std::function<Response(const Command&)>;

    VeltSecureChannel();
    ~VeltSecureChannel();
    VeltSecureChannel(const VeltSecureChannel&) = delete;
    VeltSecureChannel& operator=(const VeltSecureChannel&) = delete;

    // An empty table makes every protected command fail with 69 82.
    void setSessionKeys(std::vector<libapdu::bytes> keys);

    // Unwraps protected commands and wraps their answers; hands everything else to `inner`.
    Response process(const Command& command, const Inner& inner);

    const Command& lastPlainCommand() const { return m_lastPlain; }
    std::size_t protectedCommands() const { return m_protectedCount; }

private:
    Response unwrap(const Command& command, const Inner& inner);
    Response wrap(const Response& plain, const libapdu::bytes& header);

    std::vector<libapdu::bytes> m_keys;
    Command m_lastPlain;
    std::size_t m_protectedCount = 0;
};

}  // namespace simcards
