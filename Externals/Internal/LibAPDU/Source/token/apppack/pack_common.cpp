#include "apppack/pack_common.h"

namespace libapdu {

namespace {

// Keys never leave freed memory behind: each buffer is cleansed before the table lets go.
void wipeTable(std::vector<bytes>& table) {
    for (bytes& key : table) wipe(key);
    table.clear();
}

}  // namespace

CPackCommon::CPackCommon(IApplet* applet) : CFacetBase(applet) {}

CPackCommon::~CPackCommon() {
    wipeTable(m_keys);
    wipeTable(m_savedKeys);
}

bytes CPackCommon::keyGet(std::size_t slot) {
    if (slot >= m_keys.size() || m_keys[slot].empty()) Raise(0x6900);
    return m_keys[slot];
}

void CPackCommon::keyClear() { wipeTable(m_keys); }

void CPackCommon::keySet(std::size_t slot, bytes key) {
    // slot + 1 must not wrap around to a table of no slots.
    if (slot >= m_keys.max_size()) {
        wipe(key);
        Raise(0x6B00);
    }
    // Growing moves the existing buffers into the new table; no key bytes are copied.
    if (m_keys.size() <= slot) m_keys.resize(slot + 1);
    wipe(m_keys[slot]);
    m_keys[slot].swap(key);
}

void CPackCommon::keySave() {
    wipeTable(m_savedKeys);
    // A swap hands the key buffers over as they are, so no stray copy is made.
    m_savedKeys.swap(m_keys);
}

void CPackCommon::keyRestore() {
    wipeTable(m_keys);
    m_keys = m_savedKeys;
}

}  // namespace libapdu
