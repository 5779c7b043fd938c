// File-system facet of the Vuvizoduv family.
#pragma once

#include "appfs/fs_common.h"

namespace libapdu {

class CFSVuvizoduv : public CFSCommon {
public:
    explicit CFSVuvizoduv(IApplet* applet);

    // The user's authentication kind that new security attributes follow; no card I/O.
    void setLoginType(u8 type) { loginType = type; }
    u8 getLoginType() const { return loginType; }

private:
    u8 loginType = 0;

protected:
    // Chunked transfers are not offered by this family yet.
    void read_bit(bytes&, u16) override { Raise(0xFACE); }
    void write_bit(const bytes&, u16) override { Raise(0xFACE); }
    u16 bit_size() override { Raise(0xFACE); }
};

}  // namespace libapdu
