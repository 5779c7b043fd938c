/*
 * Builds the manager applet, which carries only the Java error facet and its own information
 * facet; it is probed and selected by its AID.
 */
#include "applet_javamanager.h"

#include "appinfo/info_javamanager.h"
#include "apperror/error_java.h"

namespace libapdu {

namespace {
const bytes APPLET_MANAGER = {0xA0, 0x00, 0x00, 0x01, 0x51, 0x00, 0x00};
}

CAppletJavaManager::CAppletJavaManager(ISender* sender) : CAppletCommon(sender) {
    m_error.reset(new CErrorJava());
    install<CInfoJavaManager>(m_info);
}

bool CAppletJavaManager::checkIfExist(ISender* sender) {
    return probeAid(sender, APPLET_MANAGER);
}

void CAppletJavaManager::selectTokenApp() { selectAid(APPLET_MANAGER); }

// There is nothing to check after selection.
void CAppletJavaManager::init() {}

}  // namespace libapdu
