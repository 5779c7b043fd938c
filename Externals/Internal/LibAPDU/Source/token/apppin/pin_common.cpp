#include "apppin/pin_common.h"

namespace libapdu {

void CPinCommon::NamesInit() {
    if (m_namesInited) return;
    m_namesInited = true;
    NamesInitProc();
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
