// Applet class of the JavaManager family.
#pragma once

#include "applet_common.h"

namespace libapdu {

class CAppletJavaManager : public CAppletCommon {
public:
    explicit CAppletJavaManager(ISender* sender);

    static bool checkIfExist(ISender* sender);
    void selectTokenApp() override;
    void init() override;
};

}  // namespace libapdu
