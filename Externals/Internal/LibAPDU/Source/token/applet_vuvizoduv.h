// Applet class of the Vuvizoduv family.
#pragma once

#include "appcry/vuvizoduv_selection.h"
#include "applet_common.h"
#include "appfs/fs_vuvizoduv.h"

namespace libapdu {

class CAppletVuvizoduv : public CAppletCommon {
public:
    explicit CAppletVuvizoduv(ISender* sender);
    ~CAppletVuvizoduv() override;

    static bool checkIfExist(ISender* sender);
    void selectTokenApp() override;
    void init() override;
    // The way the card came to its current object is forgotten with the rest.
    void forgetCard() override;

protected:
    // Every command goes through it, so that the key-object facet can take the card back to
    // the object it had selected.
    std::unique_ptr<CVuvizoduvSelection> m_selection;
    // The very object m_fs owns; init needs its login type, which is no IAppFS operation.
    CFSVuvizoduv* m_fsVuvizoduv = nullptr;
};

}  // namespace libapdu
