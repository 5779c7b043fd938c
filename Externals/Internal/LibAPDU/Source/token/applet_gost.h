// Applet class of the Gost family.
#pragma once

#include "applet_common.h"

namespace libapdu {

class CAppletGost : public CAppletCommon {
public:
    explicit CAppletGost(ISender* sender);

    static bool checkIfExist(ISender* sender);
    void selectTokenApp() override;
    void init() override;
};

}  // namespace libapdu
