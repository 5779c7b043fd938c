// Common base of the token-label facets of every family.
#pragma once

#include "facet_base.h"

namespace libapdu {

class CLabelCommon : public IAppLabel, public CFacetBase {
protected:
    explicit CLabelCommon(IApplet* applet) : CFacetBase(applet) {}
};

}  // namespace libapdu
