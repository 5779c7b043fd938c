// Token-label facet of the Gost family: the applet keeps the label, read and written with
// its command 80 17; the read answer carries one byte before the label.
#pragma once

#include "applabel/label_common.h"

namespace libapdu {

class CLabelGost : public CLabelCommon {
public:
    explicit CLabelGost(IApplet* applet);

    bytes read() override;
    void write(const bytes& label) override;
    // 8-bit text in the locale's multibyte encoding.
    u8 encoding() override { return 2; }
};

}  // namespace libapdu
