// Secure-session facet of the Gost2 family.
#pragma once

#include "facet_base.h"

namespace libapdu {

class CSessionGost2 : public IAppSession, public CFacetBase {
public:
    explicit CSessionGost2(IApplet* applet);
};

}  // namespace libapdu
