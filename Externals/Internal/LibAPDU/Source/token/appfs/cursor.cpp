#include "appfs/cursor.h"

namespace libapdu {

void CCursor::require() const {
    if (!m_known) Raise(0x6900);
}

const path& CCursor::where() const {
    require();
    return m_path;
}

const CFileInfo& CCursor::object() const {
    require();
    return m_object;
}

}  // namespace libapdu
