/*
 * Keeps the FS table in memory beside the image last read from or written to the card, plus the
 * images of any extra table objects. Entries are read and set as two little-endian u16 values at
 * byte handle*4. Loading goes loadMain, then loadOther for each extra table, then loaded;
 * commitSent and written mark a table commit as open and then confirmed. The three card checks
 * share cardTableMayNameOtherwise, which looks at the card image and every extra table.
 */
#include "appfs/datastore_table.h"

#include <algorithm>

namespace libapdu {

namespace {

// Raised when an extra table gives a handle otherwise than memory already does.
constexpr u16 MALFORMED = 0x6281;

}  // namespace

CDataStoreTable::CDataStoreTable() : m_memory(SIZE, 0), m_onCard(SIZE, 0) {}

CDataStoreTable::Entry CDataStoreTable::entryIn(const bytes& image, u16 handle) const {
    Entry e;
    // `image` must hold SIZE bytes. Handle 3, for example, reads bytes 12 and 13 as parent and 14
    // and 15 as FID, low byte first.
    if (handle >= ENTRIES) return e;
    const u8* at = &image[static_cast<std::size_t>(handle) * ENTRY_SIZE];
    e.parent = fromLittleEndian<u16>(at);
    e.fid = fromLittleEndian<u16>(at + 2);
    return e;
}

void CDataStoreTable::set(u16 handle, Entry e) {
    if (handle >= ENTRIES) return;
    const std::size_t at = static_cast<std::size_t>(handle) * ENTRY_SIZE;
    // Low byte first: parent 0x0102 is stored as 02 01.
    m_memory[at] = static_cast<u8>(e.parent & 0xFF);
    m_memory[at + 1] = static_cast<u8>(e.parent >> 8);
    m_memory[at + 2] = static_cast<u8>(e.fid & 0xFF);
    m_memory[at + 3] = static_cast<u8>(e.fid >> 8);
}

void CDataStoreTable::reset() {
    m_memory.assign(SIZE, 0);
    m_onCard.assign(SIZE, 0);
    m_uncertain = false;
    m_others.clear();
}

void CDataStoreTable::loadMain(const bytes& image) { m_memory = image; }

// A second table comes from a table object whose handle never reached its writer, which then
// made another. Neither is taken on trust alone.
void CDataStoreTable::loadOther(u16 handle, const bytes& image,
                                const std::function<bool(u16)>& namesFile) {
    for (u16 h = 0; h < ENTRIES; ++h) {
        const Entry theirs = entryIn(image, h);
        const Entry ours = entry(h);
        // Only a non-empty entry that differs from memory and names an object of the tree is
        // considered.
        if (theirs.empty() || theirs == ours || !namesFile(h)) continue;
        if (!ours.empty()) Raise(MALFORMED);
        set(h, theirs);
    }
    // The image is kept so that every later check consults it until otherTableGone drops it.
    m_others.push_back(OtherTable{handle, image});
}

void CDataStoreTable::written(const bytes& image) {
    m_onCard = image;
    m_uncertain = false;
}

std::vector<u16> CDataStoreTable::otherTables() const {
    std::vector<u16> handles;
    for (const OtherTable& other : m_others) handles.push_back(other.handle);
    return handles;
}

void CDataStoreTable::otherTableGone(u16 handle) {
    m_others.erase(std::remove_if(m_others.begin(), m_others.end(),
                                  [&](const OtherTable& other) { return other.handle == handle; }),
                   m_others.end());
}

bool CDataStoreTable::cardTableGivesEveryEntry() const {
    // While a commit is unconfirmed, the card may hold either table, so nothing is guaranteed.
    if (m_uncertain) return false;
    for (u16 h = 0; h < ENTRIES; ++h) {
        const Entry e = entry(h);
        // Handles that memory leaves empty are not checked here; cardTableNamesNoFreeHandle covers
        // them.
        if (!e.empty() && e != entryIn(m_onCard, h)) return false;
    }
    return true;
}

bool CDataStoreTable::cardTableNamesNoFreeHandle() const {
    if (m_uncertain) return false;
    for (u16 h = 0; h < ENTRIES; ++h)
        if (entry(h).empty() && cardTableMayNameOtherwise(h, Entry())) return false;
    return true;
}

bool CDataStoreTable::cardTableNamesOnlyAs(u16 handle, Entry e) const {
    return !cardTableMayNameOtherwise(handle, e);
}

// While a commit of the table is unconfirmed, the card holds the table it replaced or the one
// just sent, which came from memory; so the table it replaced is what may differ.
bool CDataStoreTable::cardTableMayNameOtherwise(u16 handle, Entry e) const {
    const auto differs = [&](const bytes& image) {
        const Entry onCard = entryIn(image, handle);
        return !onCard.empty() && onCard != e;
    };
    // An empty entry in a card image never counts as naming the handle otherwise.
    if (differs(m_onCard)) return true;
    return std::any_of(m_others.begin(), m_others.end(),
                       [&](const OtherTable& other) { return differs(other.image); });
}

}  // namespace libapdu
