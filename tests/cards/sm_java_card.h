// The card side of the secure messaging of the Java and Minsa applets. The card hands out
// an 8-byte challenge; a protected command (CLA with bit 04) then carries its data
// encrypted in a SIMPLE-TLV body with the host's IV and nonce, closed by a MAC that binds
// the challenge. The card answers with its data encrypted and a MAC over the answer, the
// host nonce and the status word. The keys are the session keys of a login: a FIPS card
// sets them when a PIN logs in; a plain card keeps fixed ones that the tests share.
#pragma once

#include <functional>
#include <vector>

#include "cards/command.h"
#include "cards/response.h"

namespace simcards {

// Five 24-byte triple-DES keys, slot 0 to 4, for tests to put into the library's key slots.
const std::vector<libapdu::bytes>& javaTestSessionKeys();

class JavaSecureChannel {
public:
    using Inner = std::function<Response(const Command&)>;

    // The INS of the family's challenge command: 17 for Java, 12 for Minsa.
    explicit JavaSecureChannel(libapdu::u8 challengeIns);
    ~JavaSecureChannel();
    JavaSecureChannel(const JavaSecureChannel&) = delete;
    JavaSecureChannel& operator=(const JavaSecureChannel&) = delete;

    // Slot 1 decrypts commands, 2 checks their MAC, 3 encrypts answers, 4 MACs them. An empty
    // table makes every protected command fail with 69 82.
    void setSessionKeys(std::vector<libapdu::bytes> keys);

    // Answers the challenge command and protected commands; hands everything else to
    // `inner` unchanged.
    Response process(const Command& command, const Inner& inner);

    // The last command that `inner` executed after unwrapping, and how many there were.
    const Command& lastPlainCommand() const { return m_lastPlain; }
    std::size_t protectedCommands() const { return m_protectedCount; }

private:
    Response challenge(const Command& command);
    Response unwrap(const Command& command, const Inner& inner);
    Response wrap(const Response& plain, const libapdu::bytes& hostNonce);

    libapdu::u8 m_challengeIns;
    std::vector<libapdu::bytes> m_keys;
    // The challenge the next protected command must bind; a challenge serves once.
    libapdu::bytes m_challenge;
    Command m_lastPlain;
    std::size_t m_protectedCount = 0;
};

}  // namespace simcards
