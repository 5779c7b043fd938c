// Token-label facet of the Karo family: the label is a file of exactly its own length,
// 3F00 8000 AAAA, in the 8-bit text of the locale. A new label replaces the file: the old one
// is read, deleted and a new one made at the new length; when a step after the read fails,
// the old file is put back as it was.
#pragma once

#include <optional>

#include "applabel/label_common.h"

namespace libapdu {

class CLabelKaro : public CLabelCommon {
public:
    // Below 3F00, where the Karo file system puts every relative path.
    static const path PATH_TOKENINFO;

    explicit CLabelKaro(IApplet* applet);

    // The whole file, untrimmed.
    bytes read() override;
    // At most 32 bytes, none of them 00 (0x6B00 before anything is sent). A failure raises
    // the failing step's code and leaves the old label, or no label file when there was none.
    void write(const bytes& label) override;
    u8 encoding() override { return 2; }

private:
    // Deletes the selected old file; a file already gone is no failure.
    void deleteOldFile(const bytes& old);
    // Makes the directory when needed, then the file at the label's length holding it.
    void makeFile(const bytes& label);
    // Best effort: whatever part of the new file stands is deleted and the old file made
    // again, or, when there was none, left out.
    void putBack(const std::optional<bytes>& old);
};

}  // namespace libapdu
