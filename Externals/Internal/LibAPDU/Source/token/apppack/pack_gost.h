// Packing facet of the Gost family: key slots only, no secure messaging and no chaining.
#pragma once

#include "apppack/pack_common.h"

namespace libapdu {

class CPackGost : public CPackCommon {
public:
    explicit CPackGost(IApplet* applet);

    // Both raise 0xFACE and leave the answer as it was.
    void sm(const bytes& command, bytes& answer) override;
    void chain(const bytes& command, bytes& answer) override;
};

}  // namespace libapdu
