#include "appfs/fs_datastore_v2.h"

#include <algorithm>

#include "appfs/datastore_tree.h"

namespace libapdu {

using datastore::FILE_TYPE;
using datastore::FOLDER_TYPE;
using datastore::ROOT_FID;

namespace {

constexpr u16 OBJECT_LABEL = 0x4444;
constexpr u16 TABLE_LABEL = 0x3333;
constexpr u16 ENTRY_SIZE = 4;
constexpr u16 TABLE_SIZE = CFSDataStore_v2::ENTRIES * ENTRY_SIZE;
constexpr u16 NO_HANDLE = CDataStoreObjects::NO_HANDLE;

constexpr u16 MALFORMED = 0x6281;
constexpr u16 EXISTS = 0x6A89;
constexpr u16 REFUSED = 0x6900;
constexpr u16 NO_SPACE = 0x6400;

u16 littleEndianAt(const bytes& b, std::size_t at) {
    return static_cast<u16>(b[at] | (b[at + 1] << 8));
}

}  // namespace

bool CFSDataStore_v2::CFindRootPredicate::operator()(const CFileInfoEx& r) const {
    return r.fid == ROOT_FID;
}

CFSDataStore_v2::CFSDataStore_v2(IApplet* applet) : CFSCommon(applet), table(TABLE_SIZE, 0) {}

void CFSDataStore_v2::setEntry(u16 handle, u16 parent, u16 fid) {
    if (handle >= ENTRIES) return;
    const std::size_t at = static_cast<std::size_t>(handle) * ENTRY_SIZE;
    table[at] = static_cast<u8>(parent & 0xFF);
    table[at + 1] = static_cast<u8>(parent >> 8);
    table[at + 2] = static_cast<u8>(fid & 0xFF);
    table[at + 3] = static_cast<u8>(fid >> 8);
}

void CFSDataStore_v2::dropRecord(const path& p) {
    const auto found = std::find_if(objects.begin(), objects.end(), CFindPathPredicate(p));
    if (found != objects.end()) objects.erase(found);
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
        CFileInfoEx r(CFileInfo(object->size != 0 ? FILE_TYPE : FOLDER_TYPE, object->size,
                                object->priv != 0 ? user : 0, user));
        r.fid = fid;
        r.parent = parent;
        r.handle = handle;
        r.label = OBJECT_LABEL;
        objects.push_back(r);
    }

    if (objects.empty()) {
        // A blank store: the root lives in memory until something is created below it.
        CFileInfoEx root(CFileInfo(FOLDER_TYPE, 0, 0, user));
        root.path = {ROOT_FID};
        root.fid = ROOT_FID;
        root.parent = ROOT_FID;
        root.handle = NO_HANDLE;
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

void CFSDataStore_v2::select(path p) {
    if (!initialized) init();
    current = datastore::selected(objects, std::move(p));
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

void CFSDataStore_v2::newFile(CFileInfoEx& record, bool appendRecord) {
    CDataStoreObjects store(applet());
    const u16 handle = store.storeNew(record.fileInfo.size, record.fileInfo.readAccess != 0, OBJECT_LABEL);
    // An object the table cannot name would be lost on the next load: it is not kept.
    if (handle >= ENTRIES) {
        store.remove(handle);
        Raise(NO_SPACE);
    }
    record.label = OBJECT_LABEL;
    record.handle = handle;
    setEntry(handle, record.parent, record.fid);
    if (appendRecord) objects.push_back(record);
    update_fs();
}

void CFSDataStore_v2::create(u16 fid, CFileInfo info) {
    valid_name(fid);
    info = datastore::admitNew(applet(), current.fileInfo, info);

    if (datastore::isUnstoredRoot(current)) {
        // The root becomes an object before anything can hang below it.
        const auto root = datastore::findByPath(objects, current.path);
        if (root == objects.end()) Raise(0x6A82);
        if (root->handle == NO_HANDLE) newFile(*root, false);
        current = *root;
    }

    path newPath = current.path;
    newPath.push_back(fid);
    bool exists = true;
    try {
        select(newPath);
    } catch (const IException& e) {
        if (e.code() == EXISTS) throw;
        exists = false;
    }
    if (exists) Raise(EXISTS);

    CFileInfoEx record(info);
    record.path = newPath;
    record.fid = fid;
    record.parent = current.handle;
    newFile(record, true);
}

void CFSDataStore_v2::remove() {
    if (current.path.size() == 1) Raise(REFUSED);
    if (current.fileInfo.type == FOLDER_TYPE && (!list(1).empty() || !list(2).empty()))
        Raise(REFUSED);
    CDataStoreObjects(applet()).remove(current.handle);
    const auto found = std::find_if(objects.begin(), objects.end(), CFindPathPredicate(current.path));
    if (found == objects.end()) return;
    clearEntry(current.handle);
    objects.erase(found);
    update_fs();
}

CFileInfo CFSDataStore_v2::info() { return current.fileInfo; }

std::vector<u16> CFSDataStore_v2::list(u8 kind) {
    return datastore::childrenOf(objects, current, kind);
}

void CFSDataStore_v2::read_bit(bytes& chunk, u16 offset) {
    datastore::readPiece(applet(), current.fileInfo, current.fid, current.handle, chunk, offset);
}

void CFSDataStore_v2::write_bit(const bytes& chunk, u16 offset) {
    datastore::writePiece(applet(), current.fileInfo, current.fid, chunk, offset);
}

u16 CFSDataStore_v2::bit_size() { return CDataStoreObjects::PIECE; }

void CFSDataStore_v2::write(const bytes& data, u16 offset) {
    const bytes image = datastore::imageAfterWrite(*this, current.fileInfo, current.fid, data, offset);
    CDataStoreObjects store(applet());
    bool deleted = false;
    u16 handle = current.handle;
    try {
        handle = store.rewrite(
            {current.handle, current.label, current.fileInfo.readAccess != 0}, image,
            [this](const bytes& piece, u16 at) { write_bit(piece, at); },
            [&] {
                deleted = true;
                clearEntry(current.handle);
            });
        if (deleted && handle >= ENTRIES) {
            store.remove(handle);
            Raise(NO_SPACE);
        }
    } catch (...) {
        // The card no longer holds the object: neither may the records.
        if (deleted) dropRecord(current.path);
        throw;
    }
    if (!deleted) return;
    current.handle = handle;
    const auto found = std::find_if(objects.begin(), objects.end(), CFindPathPredicate(current.path));
    if (found != objects.end()) found->handle = handle;
    setEntry(handle, current.parent, current.fid);
    update_fs();
}

}  // namespace libapdu
