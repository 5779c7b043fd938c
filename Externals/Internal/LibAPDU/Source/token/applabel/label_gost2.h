// Token-label facet of the Gost2 family: the label is the applet's information record 01,
// read with the information GET and written with its SET.
#pragma once

#include "applabel/label_common.h"

namespace libapdu {

class CLabelGost2 : public CLabelCommon {
public:
    explicit CLabelGost2(IApplet* applet);

    bytes read() override;
    void write(const bytes& label) override;
    // 8-bit text in the locale's multibyte encoding.
    u8 encoding() override { return 2; }
};

}  // namespace libapdu
