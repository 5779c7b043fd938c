// File-system facet of the Karo family.
#pragma once

#include "appfs/fs_common.h"

namespace libapdu {

class CFSKaro : public CFSCommon {
public:
    explicit CFSKaro(IApplet* applet);

protected:
    // Chunked transfers are not offered by this family yet.
    void read_bit(bytes&, u16) override { Raise(0xFACE); }
    void write_bit(const bytes&, u16) override { Raise(0xFACE); }
    u16 bit_size() override { Raise(0xFACE); }
};

}  // namespace libapdu
