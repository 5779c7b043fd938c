// Token-label facet of the Velt family. The label is UTF-8; a token outside FIPS mode keeps
// it twice, in a UTF-8 name file and, for the card's older readers, in an 8-bit name file in
// the locale's encoding ending in 00; a FIPS token keeps the UTF-8 file only. Each file's
// first 32 bytes hold the label, zero-padded. Every write ends with the volatile marker.
#pragma once

#include "applabel/label_common.h"

namespace libapdu {

class CLabelVelt : public CLabelCommon {
public:
    static const path NORMAL_UTF_NAMEINFO_PATH;
    static const path NORMAL_NAMEINFO_PATH;
    static const path FIPS_UTF_NAMEINFO_PATH;
    static const path VOLATILE_PATH;

    explicit CLabelVelt(IApplet* applet);

    // The whole name file, padding included. Outside FIPS mode a token without a readable
    // UTF-8 file gives its 8-bit file, converted to UTF-8.
    bytes read() override;
    // Refused before anything is written: text that is not UTF-8 or that the locale cannot
    // represent (0x6281), then more than 32 bytes of UTF-8 or of 8-bit text (0x6B00).
    void write(const bytes& label) override;
    u8 encoding() override { return 3; }

    // Best effort: a marker that cannot be written never fails the label write.
    void volatile_update();
};

}  // namespace libapdu
