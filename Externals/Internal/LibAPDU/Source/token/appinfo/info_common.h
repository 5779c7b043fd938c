// Common base of the token-information facets of every family.
#pragma once

#include "facet_base.h"

namespace libapdu {

class CInfoCommon : public IAppInfo, public CFacetBase {
protected:
    explicit CInfoCommon(IApplet* applet) : CFacetBase(applet) {}
};

}  // namespace libapdu
