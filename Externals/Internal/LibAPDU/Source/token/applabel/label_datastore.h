// Token-label facet of the DataStore family: the applet keeps the label, read and written
// with its command 80 30.
#pragma once

#include "applabel/label_common.h"

namespace libapdu {

class CLabelDataStore : public CLabelCommon {
public:
    explicit CLabelDataStore(IApplet* applet);

    bytes read() override;
    void write(const bytes& label) override;
    // 8-bit text in the locale's multibyte encoding.
    u8 encoding() override { return 2; }
};

}  // namespace libapdu
