#include "appfs/cursor.h"

namespace libapdu {

void CCursor::require() {
    if (!m_known) Raise(0x6900);
    if (m_mark == m_position.mark()) return;
    // A copy: the select stands the cursor anew, or loses it.
    const path again = m_path;
    m_selectAgain(again);
    // A select that the card refused leaves the cursor as it was, the card not on it.
    if (!m_known || m_mark != m_position.mark()) Raise(0x6900);
}

const path& CCursor::where() {
    require();
    return m_path;
}

const CFileInfo& CCursor::object() {
    require();
    return m_object;
}

const path& CCursor::selectedPath() const {
    if (!m_known) Raise(0x6900);
    return m_path;
}

const CFileInfo& CCursor::selectedObject() const {
    if (!m_known) Raise(0x6900);
    return m_object;
}

}  // namespace libapdu
