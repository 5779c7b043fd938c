// Applet class of the Java family.
#pragma once

#include "applet_common.h"

namespace libapdu {

class CAppletJava : public CAppletCommon {
public:
    explicit CAppletJava(ISender* sender);

    static bool checkIfExist(ISender* sender);
    void selectTokenApp() override;
    void init() override;
};

}  // namespace libapdu
