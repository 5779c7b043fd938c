// Common base of the pin facets of every family.
#pragma once

#include "facet_base.h"

namespace libapdu {

class CPinCommon : public IAppPin, public CFacetBase {
protected:
    explicit CPinCommon(IApplet* applet) : CFacetBase(applet) {}
};

}  // namespace libapdu
