// Applet class of the Minsa family.
#pragma once

#include "applet_common.h"

namespace libapdu {

class CAppletMinsa : public CAppletCommon {
public:
    explicit CAppletMinsa(ISender* sender);

    static bool checkIfExist(ISender* sender);
    void selectTokenApp() override;
    void init() override;
};

}  // namespace libapdu
