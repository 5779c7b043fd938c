// Applet class of the Gost2 family.
#pragma once

#include "applet_common.h"

namespace libapdu {

class CAppletGost2 : public CAppletCommon {
public:
    explicit CAppletGost2(ISender* sender);

    static bool checkIfExist(ISender* sender);
    void selectTokenApp() override;
    void init() override;
};

}  // namespace libapdu
