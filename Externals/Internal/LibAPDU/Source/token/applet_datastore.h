// Applet class of the DataStore family.
#pragma once

#include "applet_common.h"

namespace libapdu {

class CAppletDataStore : public CAppletCommon {
public:
    explicit CAppletDataStore(ISender* sender);

    static bool checkIfExist(ISender* sender);
    void selectTokenApp() override;
    void switchToFileSystem(u16 variant) override;
};

}  // namespace libapdu
