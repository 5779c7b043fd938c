// Token-label facet of the Vuvizoduv family: the label is the first 32 bytes of the
// token-information file 3F00 3000 C000, padded with spaces; the rest of the file is the
// card's. The facet reaches the file system only at call time: the applet builds its label
// facet before its file system.
#pragma once

#include "applabel/label_common.h"

namespace libapdu {

class CLabelVuvizoduv : public CLabelCommon {
public:
    static const path PATH_TOKENINFO;

    explicit CLabelVuvizoduv(IApplet* applet);

    // The 32-byte field less its trailing spaces and zeros.
    bytes read() override;
    // At most 32 bytes of 7-bit text without 00 (0x6B00 before anything is sent).
    void write(const bytes& label) override;
    // The card's text is UTF-8, of which the label field takes the 7-bit part only.
    u8 encoding() override { return 3; }
};

}  // namespace libapdu
