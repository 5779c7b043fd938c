// Applet class of the Morvane family.
#pragma once

#include "applet_common.h"

namespace libapdu {

class CAppletMorvane : public CAppletCommon {
public:
    explicit CAppletMorvane(ISender* sender);

    static bool checkIfExist(ISender* sender);
    void selectTokenApp() override;
    void init() override;
};

}  // namespace libapdu
