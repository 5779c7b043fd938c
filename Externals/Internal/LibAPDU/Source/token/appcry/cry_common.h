// Common base of the key-object facets of every family.
#pragma once

#include "facet_base.h"

namespace libapdu {

class CCryCommon : public IAppCrypto, public CFacetBase {
protected:
    explicit CCryCommon(IApplet* applet) : CFacetBase(applet) {}
};

}  // namespace libapdu
