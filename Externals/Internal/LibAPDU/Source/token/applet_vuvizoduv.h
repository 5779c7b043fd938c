// Applet class of the Vuvizoduv family.
#pragma once

#include "applet_common.h"
#include "appfs/fs_vuvizoduv.h"

namespace libapdu {

class CAppletVuvizoduv : public CAppletCommon {
public:
    explicit CAppletVuvizoduv(ISender* sender);

    static bool checkIfExist(ISender* sender);
    void selectTokenApp() override;
    void init() override;

protected:
    // The very object m_fs owns; init needs its login type, which is no IAppFS operation.
    CFSVuvizoduv* m_fsVuvizoduv = nullptr;
};

}  // namespace libapdu
