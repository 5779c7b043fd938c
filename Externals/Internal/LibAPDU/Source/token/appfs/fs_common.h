// Common base of the file-system facets of every family.
#pragma once

#include "facet_base.h"

namespace libapdu {

class CFSCommon : public IAppFS, public CFacetBase {
protected:
    explicit CFSCommon(IApplet* applet) : CFacetBase(applet) {}
};

}  // namespace libapdu
