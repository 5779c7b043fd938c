#include "appfs/fs_datastore_v2.h"

#include <algorithm>

namespace libapdu {

using datastore::ROOT_FID;

namespace {

constexpr u16 OBJECT_LABEL = 0x4444;
constexpr u16 TABLE_LABEL = 0x3333;
constexpr u16 ENTRY_SIZE = 4;
constexpr u16 TABLE_SIZE = CFSDataStore_v2::ENTRIES * ENTRY_SIZE;
constexpr u16 NO_HANDLE = CDataStoreObjects::NO_HANDLE;

constexpr u16 MALFORMED = 0x6281;
constexpr u16 NO_SPACE = 0x6400;

u16 littleEndianAt(const bytes& b, std::size_t at) {
    return static_cast<u16>(b[at] | (b[at + 1] << 8));
}

}  // namespace

bool CFSDataStore_v2::CFindRootPredicate::operator()(const CFileInfoEx& r) const {
    return r.fid == ROOT_FID;
}

CFSDataStore_v2::CFSDataStore_v2(IApplet* applet) : CFSDataStoreTree(applet), table(TABLE_SIZE, 0) {}

void CFSDataStore_v2::setEntry(u16 handle, u16 parent, u16 fid) {
    if (handle >= ENTRIES) return;
    const std::size_t at = static_cast<std::size_t>(handle) * ENTRY_SIZE;
    table[at] = static_cast<u8>(parent & 0xFF);
    table[at + 1] = static_cast<u8>(parent >> 8);
    table[at + 2] = static_cast<u8>(fid & 0xFF);
    table[at + 3] = static_cast<u8>(fid >> 8);
}

void CFSDataStore_v2::init() {
    // A load that failed part-way left records and table bytes behind; both are read again.
    objects.clear();
    tableHandle = NO_HANDLE;
    table.assign(TABLE_SIZE, 0);

    CDataStoreObjects store(applet());
    const std::vector<tagRecordInfo> records = store.enumerate();
    const auto tableRecord = std::find_if(records.begin(), records.end(), CUserLabelPredicate(TABLE_LABEL));
    if (tableRecord != records.end()) {
        tableHandle = tableRecord->handle;
        if (tableRecord->size != TABLE_SIZE) Raise(MALFORMED);
        for (u16 offset = 0; offset < TABLE_SIZE; offset += bit_size()) {
            const u16 c = std::min<u16>(bit_size(), TABLE_SIZE - offset);
            const bytes piece = store.read(tableHandle, offset, c, false);
            if (piece.size() != c) Raise(MALFORMED);
            std::copy(piece.begin(), piece.end(), table.begin() + offset);
        }
    }

    const u8 user = pinUser();
    for (u16 handle = 0; handle < ENTRIES; ++handle) {
        const u16 parent = littleEndianAt(table, handle * ENTRY_SIZE);
        const u16 fid = littleEndianAt(table, handle * ENTRY_SIZE + 2);
        if (parent == 0 && fid == 0) continue;
        const auto object = std::find_if(records.begin(), records.end(), CFileNamePredicate(handle));
        if (object == records.end()) continue;
        CFileInfoEx r = recordOf(*object, user);
        r.fid = fid;
        r.parent = parent;
        r.label = OBJECT_LABEL;
        objects.push_back(r);
    }

    if (objects.empty()) {
        CFileInfoEx root = blankRoot(user);
        root.parent = ROOT_FID;
        root.label = TABLE_LABEL;
        objects.push_back(root);
    } else {
        resolvePaths();
    }
    initialized = true;
}

// Each record hangs below the first folder whose handle is its parent. Folders not placed
// yet are walked through, so children listed before their folders get the same paths; a
// walk that finds no folder, or still none resolved after as many steps as the table has
// entries (a loop), leaves the record without a path, and such records are dropped.
void CFSDataStore_v2::resolvePaths() {
    const std::size_t n = objects.size();
    const auto root = std::find_if(objects.begin(), objects.end(), CFindRootPredicate());
    if (root != objects.end()) {
        root->path = {ROOT_FID};
        root->parent = root->handle;
    }
    std::vector<std::size_t> firstFolder(ENTRIES, n);
    for (std::size_t i = n; i-- > 0;)
        if (objects[i].fileInfo.size == 0) firstFolder[objects[i].handle] = i;
    const auto folderOf = [&](u16 handle) { return handle < ENTRIES ? firstFolder[handle] : n; };

    std::vector<u16> reversed;
    for (std::size_t i = 0; i < n; ++i) {
        CFileInfoEx& r = objects[i];
        if (root != objects.end() && &r == &*root) continue;
        reversed.clear();
        std::size_t folder = folderOf(r.parent);
        const path* base = nullptr;
        for (unsigned steps = 0; folder < n && steps < ENTRIES; ++steps) {
            if (!objects[folder].path.empty()) {
                base = &objects[folder].path;
                break;
            }
            reversed.push_back(objects[folder].fid);
            folder = folderOf(objects[folder].parent);
        }
        if (!base) continue;
        path p = *base;
        p.insert(p.end(), reversed.rbegin(), reversed.rend());
        p.push_back(r.fid);
        r.path = std::move(p);
    }
    objects.erase(std::remove_if(objects.begin(), objects.end(),
                                 [](const CFileInfoEx& r) { return r.path.empty(); }),
                  objects.end());
}

void CFSDataStore_v2::update_fs() {
    CDataStoreObjects store(applet());
    store.openWriteBuffer(TABLE_SIZE);
    for (u16 offset = 0; offset < TABLE_SIZE; offset += bit_size()) {
        const u16 c = std::min<u16>(bit_size(), TABLE_SIZE - offset);
        store.writeBuffer(offset, bytes(table.begin() + offset, table.begin() + offset + c), false);
    }
    if (tableHandle == NO_HANDLE)
        tableHandle = store.commitNew(false, TABLE_LABEL);
    else
        store.commitExisting(tableHandle);
}

u16 CFSDataStore_v2::labelOf(const CFileInfoEx&) { return OBJECT_LABEL; }

void CFSDataStore_v2::entered(u16 handle, const CFileInfoEx& record) {
    if (handle >= ENTRIES) {
        CDataStoreObjects(applet()).remove(handle);
        Raise(NO_SPACE);
    }
    setEntry(handle, record.parent, record.fid);
}

}  // namespace libapdu
