// PIN facet of the DataStore family.
#pragma once

#include "apppin/pin_common.h"

namespace libapdu {

class CPinDataStore : public CPinCommon {
public:
    explicit CPinDataStore(IApplet* applet);
};

}  // namespace libapdu
