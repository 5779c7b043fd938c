#include "apppin/pin_common.h"

namespace libapdu {

void CPinCommon::NamesInit() {
    if (m_namesInited) return;
    m_namesInited = true;
    try {
        NamesInitProc();
    } catch (...) {
        // Paths half made (the master file alone, no second user PIN) would stand for good
        // and send every later command to the wrong object.
        clearNames();
        throw;
    }
}

void CPinCommon::clearNames() {
    m_pathUser.clear();
    m_pathAdmin.clear();
    m_pathGlobal.clear();
    m_namesInited = false;
}

void CPinCommon::countVerification(const bytes& answer, CPinInfo& info) {
    if (info.triesLeft != 0) --info.triesLeft;
    checkSW(answer);
    info.triesLeft = info.triesMax;
    info.verifyState = 0xFF;
}

const path& CPinCommon::pathUser() {
    NamesInit();
    return m_pathUser;
}

const path& CPinCommon::pathAdmin() {
    NamesInit();
    return m_pathAdmin;
}

const path& CPinCommon::pathGlobal() {
    NamesInit();
    return m_pathGlobal;
}

}  // namespace libapdu
