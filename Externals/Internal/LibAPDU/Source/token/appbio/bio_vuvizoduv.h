// Match-on-card biometric facet of the Vuvizoduv family.
#pragma once

#include "facet_base.h"

namespace libapdu {

class CBioVuvizoduv : public IAppBio, public CFacetBase {
public:
    explicit CBioVuvizoduv(IApplet* applet);
};

}  // namespace libapdu
