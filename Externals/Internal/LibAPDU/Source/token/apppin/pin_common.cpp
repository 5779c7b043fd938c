#include "apppin/pin_common.h"

namespace libapdu {

void CPinCommon::NamesInit() {
    if (m_namesInited) return;
    m_namesInited = true;
    NamesInitProc();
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
