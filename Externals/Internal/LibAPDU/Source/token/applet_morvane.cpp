#include "applet_morvane.h"

namespace libapdu {

namespace {
const bytes APPLET_ID = {0xA0, 0x00, 0x00, 0x04, 0x48, 0x01, 0x02, 0x01, 0x02, 0x02};
}

// Only the status words: the generic rules, with no family table.
CAppletMorvane::CAppletMorvane(ISender* sender) : CAppletCommon(sender) {
    m_error.reset(new IAppError());
}

bool CAppletMorvane::checkIfExist(ISender* sender) { return probeAid(sender, APPLET_ID); }

void CAppletMorvane::selectTokenApp() { selectAid(APPLET_ID); }

void CAppletMorvane::init() {}

}  // namespace libapdu
