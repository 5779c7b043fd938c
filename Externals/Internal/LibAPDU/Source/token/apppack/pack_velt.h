// Packing facet of the Velt family: secure messaging in the data-object style of
// ISO/IEC 7816-4. The command data travel triple-DES encrypted in object 87, the expected
// length in object 97 and a retail MAC in object 8E; the answer carries 87 and 8E the same
// way. The keys come from the session-key slots the PIN facet fills (3 cipher, 1 MAC). No
// card challenge, no random values, no command chaining.
#pragma once

#include "apppack/pack_common.h"

namespace libapdu {

class CPackVelt : public CPackCommon {
public:
    explicit CPackVelt(IApplet* applet);

    // Answer := plain answer data, then SW1 SW2; written only when the call succeeds. The
    // status word is the caller's to judge.
    void sm(const bytes& command, bytes& answer) override;
    void chain(const bytes& command, bytes& answer) override;

private:
    // Checks the card's MAC over the header as sent and object 87, and deciphers it.
    void unwrap(const bytes& header, const bytes& response, bytes& answer);
};

}  // namespace libapdu
