// File-system facet of the Velt4 tokens: the Velt file system with the newer card's CREATE
// template (outer tag 62, one-byte descriptor) and its file size under tag 80.
#pragma once

#include "appfs/fs_velt.h"

namespace libapdu {

class CFSVelt4 : public CFSVelt {
public:
    explicit CFSVelt4(IApplet* applet);

    void create(u16 fid, CFileInfo info) override;

protected:
    u8 tag_file_size() const override { return 0x80; }
};

}  // namespace libapdu
