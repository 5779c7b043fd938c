// Packing facet of the Vuvizoduv family. Every protected command agrees fresh session keys
// with the card by Diffie-Hellman over the card's own group, then travels in chained pieces
// of at most 224 data bytes, each encrypted in object 87 and closed by a retail MAC over a
// one-byte counter; GET RESPONSE collects long answers and 80 86 FF FF closes the session.
// Plain commands too long for one short APDU travel chained in the same pieces. The key
// slots are not used.
#pragma once

#include "apppack/pack_common.h"

namespace libapdu {

class CPackVuvizoduv : public CPackCommon {
public:
    explicit CPackVuvizoduv(IApplet* applet);

    // Answer := the data of every answer received for the command, then the last SW1 SW2.
    void sm(const bytes& command, bytes& answer) override;
    void chain(const bytes& command, bytes& answer) override;

private:
    // The session keys of one protected command, derived from the card's group and answer.
    struct SessionKeys {
        bytes encryption;
        bytes mac;
    };
    void agree(SessionKeys& keys);

    // Sends one piece, fetches what the card announces with 61xx or 6Dxx, appends every
    // answer's data and raises a refused status; gives the final status word.
    u16 exchange(const bytes& piece, bytes& answer);
    u16 collect(const bytes& response, bytes& answer);
};

}  // namespace libapdu
