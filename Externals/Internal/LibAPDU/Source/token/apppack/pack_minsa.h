// Packing facet of the Minsa family: the secure messaging it shares with its sibling family,
// with its own challenge command (80 12 01 00 08); no command chaining.
#pragma once

#include "apppack/pack_java_common.h"

namespace libapdu {

class CPackMinsa : public CPackJavaCommon {
public:
    explicit CPackMinsa(IApplet* applet);

private:
    [[noreturn]] void fail(u16 code) override;
};

}  // namespace libapdu
