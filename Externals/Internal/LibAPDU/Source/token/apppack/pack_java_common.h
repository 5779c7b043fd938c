// Secure messaging shared by the Java and Minsa families. Each protected command costs two
// exchanges: the card's challenge, then the command with its data encrypted in a
// SIMPLE-TLV body (cryptogram, IV, marker, host nonce) closed by a MAC that binds the
// challenge. The card answers with its data encrypted and a MAC over the answer, the host
// nonce and the status word. The keys come from the session-key slots the PIN facet fills.
#pragma once

#include "apppack/pack_common.h"

namespace libapdu {

class CPackJavaCommon : public CPackCommon {
public:
    // Answer := plain answer data, then SW1 SW2; written only when the call succeeds.
    void sm(const bytes& command, bytes& answer) override;
    // These families offer no command chaining: 0xFACE.
    void chain(const bytes& command, bytes& answer) override;
    // The card's 8-byte challenge; one exchange.
    bytes challengeGet();

protected:
    CPackJavaCommon(IApplet* applet, u8 challengeIns);
    // Raises the code naming the family's own source file.
    [[noreturn]] virtual void fail(u16 code) = 0;

private:
    // Checks the card's MAC and unwraps its answer.
    void unwrap(const bytes& response, const bytes& hostNonce, bytes& answer);

    const u8 m_challengeIns;
};

}  // namespace libapdu
