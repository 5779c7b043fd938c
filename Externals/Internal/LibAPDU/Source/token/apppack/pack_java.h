// Packing facet of the Java family: the secure messaging it shares with its sibling family,
// with its own challenge command (80 17 01 00 08); no command chaining.
#pragma once

#include "apppack/pack_java_common.h"

namespace libapdu {

class CPackJava : public CPackJavaCommon {
public:
    explicit CPackJava(IApplet* applet);

private:
    [[noreturn]] void fail(u16 code) override;
};

}  // namespace libapdu
