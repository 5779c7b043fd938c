// Token-label facet of the Karo family: the label is a file of exactly its own length,
// 3F00 8000 AAAA, in the 8-bit text of the locale. A new label replaces the file: the old one
// is deleted and a new one made at the new length.
#pragma once

#include "applabel/label_common.h"

namespace libapdu {

class CLabelKaro : public CLabelCommon {
public:
    // Below 3F00, where the Karo file system puts every relative path.
    static const path PATH_TOKENINFO;

    explicit CLabelKaro(IApplet* applet);

    // The whole file, untrimmed.
    bytes read() override;
    // At most 32 bytes, none of them 00 (0x6B00 before anything is sent).
    void write(const bytes& label) override;
    u8 encoding() override { return 2; }
};

}  // namespace libapdu
