#include "appfs/datastore_tree.h"

#include <algorithm>

namespace libapdu {

using datastore::FILE_TYPE;
using datastore::FOLDER_TYPE;
using datastore::LARGEST_FILE;
using datastore::ROOT_FID;

namespace {

constexpr u16 NOT_FOUND = 0x6A82;
constexpr u16 WRONG_KIND = 0x6283;
constexpr u16 NO_SPACE = 0x6400;
constexpr u16 READ_OUTSIDE = 0x6282;
constexpr u16 WRITE_OUTSIDE = 0x6A84;
constexpr u16 EXISTS = 0x6A89;
constexpr u16 REFUSED = 0x6900;
constexpr u16 NO_HANDLE = CDataStoreObjects::NO_HANDLE;

// Refuses a new object below `parent` that the store cannot take (the FID itself is checked
// by the caller): the parent must be a folder (0x6283), a file at most LARGEST_FILE bytes
// that fits the free memory (0x6400). Gives the descriptor to store: only files have a size.
CFileInfo admitNew(IApplet* applet, const CFileInfo& parent, CFileInfo info) {
    if (parent.type != FOLDER_TYPE) Raise(WRONG_KIND);
    if (info.size > LARGEST_FILE) Raise(NO_SPACE);
    if (info.type != FILE_TYPE) info.size = 0;
    if (info.size != 0 && applet->info()->memoryFree() < info.size) Raise(NO_SPACE);
    return info;
}

// Content moves only for a file with a name.
void requireNamedFile(const CFSDataStoreTree::CFileInfoEx& r) {
    if (r.fileInfo.type != FILE_TYPE || r.fid == 0) Raise(WRONG_KIND);
}

// The record stands for the root that a blank store has only in memory.
bool isUnstoredRoot(const CFSDataStoreTree::CFileInfoEx& r) {
    return r.path == path{ROOT_FID} && r.handle == NO_HANDLE;
}

}  // namespace

CFSDataStoreTree::CFileInfoEx CFSDataStoreTree::recordOf(const tagRecordInfo& object, u8 user) {
    CFileInfoEx r(CFileInfo(object.size != 0 ? FILE_TYPE : FOLDER_TYPE, object.size,
                            object.priv != 0 ? user : 0, user));
    r.handle = object.handle;
    r.label = object.label;
    return r;
}

CFSDataStoreTree::CFileInfoEx CFSDataStoreTree::blankRoot(u8 user) {
    CFileInfoEx root(CFileInfo(FOLDER_TYPE, 0, 0, user));
    root.path = {ROOT_FID};
    root.fid = ROOT_FID;
    root.handle = NO_HANDLE;
    return root;
}

std::vector<CFSDataStoreTree::CFileInfoEx>::iterator CFSDataStoreTree::findByPath(const path& p) {
    return std::find_if(objects.begin(), objects.end(), [&](const CFileInfoEx& r) { return r.path == p; });
}

void CFSDataStoreTree::dropRecord(const path& p) {
    const auto found = findByPath(p);
    if (found != objects.end()) objects.erase(found);
}

void CFSDataStoreTree::dropFrom(std::vector<CFileInfoEx>::iterator record) {
    const path gone = record->path;
    if (gone.empty()) {
        // A record that hangs nowhere has nothing below it.
        left(record->handle);
        objects.erase(record);
        return;
    }
    for (auto it = objects.begin(); it != objects.end();) {
        const bool below = it->path.size() >= gone.size() &&
                           std::equal(gone.begin(), gone.end(), it->path.begin());
        if (below) {
            left(it->handle);
            it = objects.erase(it);
        } else {
            ++it;
        }
    }
}

void CFSDataStoreTree::dropGone(const std::vector<tagRecordInfo>& listing) {
    std::unordered_set<u16> listed;
    for (const tagRecordInfo& r : listing) listed.insert(r.handle);
    for (;;) {
        const auto gone = std::find_if(objects.begin(), objects.end(), [&](const CFileInfoEx& r) {
            return r.handle != NO_HANDLE && listed.count(r.handle) == 0;
        });
        if (gone == objects.end()) break;
        dropFrom(gone);
    }
    known = std::move(listed);
}

CDataStoreObjects CFSDataStoreTree::store() {
    return CDataStoreObjects(
        applet(), [this](u16 handle) { return known.count(handle) != 0; },
        [this](const tagRecordInfo* mayHaveMade) {
            storeUnread = true;
            if (mayHaveMade) unanswered.push_back(*mayHaveMade);
        });
}

void CFSDataStoreTree::makeCardHold(CardHolds what) {
    if (storeUnread) {
        const std::vector<tagRecordInfo> listing = store().enumerate();
        // Settling may itself lose track again (a delete of a stray object).
        storeUnread = false;
        reread(listing);
        unanswered.clear();
    }
    if (what == CardHolds::KnownObjects) return;
    if (!cardTableGivesEveryEntry() ||
        (what == CardHolds::TableNamesNoFreeHandle && !cardTableNamesNoFreeHandle()))
        treeChanged();
}

void CFSDataStoreTree::requireCardTableNamesOnlyAs(u16 handle, const CFileInfoEx& record) {
    if (!cardTableNamesOnlyAs(handle, record)) Raise(NO_SPACE);
}

void CFSDataStoreTree::requireSelected() const {
    if (current.path.empty()) Raise(REFUSED);
}

void CFSDataStoreTree::requireCurrent() {
    requireSelected();
    const auto found = findByPath(current.path);
    if (found == objects.end() || found->handle != current.handle) Raise(NOT_FOUND);
}

void CFSDataStoreTree::takeHandle(u16 handle, const path& p) {
    if (handle == NO_HANDLE) return;
    const auto namesHandle = [&](const CFileInfoEx& r) { return r.handle == handle && r.path != p; };
    bool folderGone = false;
    for (auto stale = std::find_if(objects.begin(), objects.end(), namesHandle); stale != objects.end();
         stale = std::find_if(objects.begin(), objects.end(), namesHandle)) {
        folderGone = folderGone || (!stale->path.empty() && stale->path.size() < p.size() &&
                                    std::equal(stale->path.begin(), stale->path.end(), p.begin()));
        dropFrom(stale);
    }
    known.insert(handle);
    reissued(handle);
    if (folderGone) Raise(NOT_FOUND);
}

void CFSDataStoreTree::discard(u16 handle) {
    left(handle);
    try {
        store().remove(handle, [&] { known.erase(handle); });
    } catch (...) {
        // Best effort: the failure that made the object unwanted is what the caller hears of.
    }
}

void CFSDataStoreTree::forget(const CFileInfoEx& r) {
    known.erase(r.handle);
    const auto found = findByPath(r.path);
    if (found == objects.end()) return;
    objects.erase(found);
    left(r.handle);
    treeChanged();
}

// The first record whose path is `p` taken from the root.
void CFSDataStoreTree::select(path p) {
    if (!initialized) init();
    try {
        makeCardHold(CardHolds::TableGivesEveryEntry);
    } catch (const IException&) {
        // A selection goes on from memory whatever cannot be settled now.
    }
    // Paths are taken from the root.
    const auto found = findByPath(fromMasterFile(std::move(p), {ROOT_FID}));
    if (found == objects.end()) Raise(NOT_FOUND);
    current = *found;
}

void CFSDataStoreTree::newFile(CFileInfoEx& record, bool appendRecord) {
    const u16 label = labelOf(record);
    const u16 handle = store().storeNew(record.fileInfo.size, record.fileInfo.readAccess != 0, label);
    try {
        takeHandle(handle, record.path);
        entered(handle, record);
        treeChanged();
        requireCardTableNamesOnlyAs(handle, record);
    } catch (...) {
        // A file the card's table does not name, or names otherwise as well, would take
        // writes now and be gone, or shown under another name, on the next reading.
        discard(handle);
        throw;
    }
    record.label = label;
    record.handle = handle;
    if (appendRecord) objects.push_back(record);
}

void CFSDataStoreTree::create(u16 fid, CFileInfo info) {
    requireSelected();
    makeCardHold(CardHolds::TableNamesNoFreeHandle);
    requireCurrent();
    valid_name(fid);
    info = admitNew(applet(), current.fileInfo, info);
    admitName(fid);

    if (isUnstoredRoot(current)) {
        // The root becomes an object before anything can hang below it.
        const auto root = findByPath(current.path);
        if (root == objects.end()) Raise(NOT_FOUND);
        CFileInfoEx stored = *root;
        if (stored.handle == NO_HANDLE) {
            // Storing it may drop other records, which moves this one.
            newFile(stored, false);
            const auto moved = findByPath(stored.path);
            if (moved != objects.end()) *moved = stored;
        }
        current = stored;
    }

    path newPath = current.path;
    newPath.push_back(fid);
    // The caller's folder stays current whether or not the name is taken, so that nothing
    // acts on the object that holds it.
    const CFileInfoEx parent = current;
    bool exists = true;
    try {
        select(newPath);
    } catch (const IException& e) {
        if (e.code() == EXISTS) throw;
        exists = false;
    }
    current = parent;
    if (exists) Raise(EXISTS);

    CFileInfoEx record(info);
    record.path = newPath;
    record.fid = fid;
    record.parent = current.handle;
    newFile(record, true);
}

void CFSDataStoreTree::remove() {
    // A remove only ever leaves the card's table naming more than there is, and writes the
    // table after its delete: a card too full for the table can still be emptied.
    requireSelected();
    makeCardHold(CardHolds::KnownObjects);
    requireCurrent();
    if (current.path.size() == 1) Raise(REFUSED);
    if (current.fileInfo.type == FOLDER_TYPE && (!list(1).empty() || !list(2).empty()))
        Raise(REFUSED);
    // A record that outlived its object would name whatever the card stores next under
    // the freed handle.
    const CFileInfoEx removed = current;
    store().remove(removed.handle, [&] { forget(removed); });
}

void CFSDataStoreTree::forgetCard() {
    initialized = false;
    objects.clear();
    current = CFileInfoEx();
    known.clear();
    unanswered.clear();
    storeUnread = false;
}

CFileInfo CFSDataStoreTree::info() {
    requireCurrent();
    return current.fileInfo;
}

// The last FID of every record of `kind` (1 files, 2 folders; 0xFACE otherwise) one level
// below the current folder, in list order; 0x6283 when the current record is no folder.
std::vector<u16> CFSDataStoreTree::list(u8 kind) {
    requireCurrent();
    if (current.fileInfo.type != FOLDER_TYPE) Raise(WRONG_KIND);
    if (kind != FILE_TYPE && kind != FOLDER_TYPE) Raise(0xFACE);
    const path& base = current.path;
    std::vector<u16> out;
    for (const CFileInfoEx& r : objects) {
        if (r.path.size() != base.size() + 1 || r.fileInfo.type != kind) continue;
        if (std::equal(base.begin(), base.end(), r.path.begin())) out.push_back(r.path.back());
    }
    return out;
}

// An empty piece sends nothing. A read answer shorter than the piece is 0x6282; the card's
// further bytes are not looked at.
void CFSDataStoreTree::read_bit(bytes& chunk, u16 offset) {
    requireCurrent();
    requireNamedFile(current);
    checkInside(current.fileInfo, offset, chunk.size(), READ_OUTSIDE);
    if (chunk.empty()) return;
    const bytes data = store().read(
        current.handle, offset, static_cast<u16>(chunk.size()), current.fileInfo.readAccess != 0);
    if (data.size() < chunk.size()) Raise(READ_OUTSIDE);
    std::copy(data.begin(), data.begin() + chunk.size(), chunk.begin());
}

void CFSDataStoreTree::write_bit(const bytes& chunk, u16 offset) {
    requireNamedFile(current);
    checkInside(current.fileInfo, offset, chunk.size(), WRITE_OUTSIDE);
    if (chunk.empty()) return;
    store().writeBuffer(offset, chunk, current.fileInfo.readAccess != 0);
}

u16 CFSDataStoreTree::bit_size() { return CDataStoreObjects::PIECE; }

void CFSDataStoreTree::write(const bytes& data, u16 offset) {
    requireSelected();
    makeCardHold(CardHolds::TableGivesEveryEntry);
    requireCurrent();
    const std::optional<u16> made = rewriteObject(contentWith(data, offset));
    // Rewritten in place: the file kept its object, and the table has nothing new to say.
    if (!made) return;
    moveRecordTo(*made);
    enterInCardTable(*made);
}

// The object is always rewritten whole, so what the data does not cover is read first.
bytes CFSDataStoreTree::contentWith(const bytes& data, u16 offset) {
    requireNamedFile(current);
    checkInside(current.fileInfo, offset, data.size(), WRITE_OUTSIDE);
    const u16 size = current.fileInfo.size;
    bytes image(size, 0);
    if (offset != 0 || data.size() != size) read(image, 0);
    std::copy(data.begin(), data.end(), image.begin() + offset);
    return image;
}

// The store tells through its own steps whether the old object went; once it has, the file
// lives on only in the new object, and a failure before that object exists loses the file.
std::optional<u16> CFSDataStoreTree::rewriteObject(const bytes& image) {
    CDataStoreObjects::Recreation recreation;
    // None of the handles the card may give the new object may be one that its table still
    // gives another file.
    recreation.beforeDelete = [this] { makeCardHold(CardHolds::TableNamesNoFreeHandle); };
    bool oldGone = false;
    recreation.onDeleted = [&] {
        oldGone = true;
        known.erase(current.handle);
        left(current.handle);
    };
    try {
        const u16 handle = store().rewrite(
            {current.handle, current.label, current.fileInfo.readAccess != 0}, image,
            [this](const bytes& piece, u16 at) { write_bit(piece, at); }, recreation);
        if (!oldGone) return std::nullopt;
        return handle;
    } catch (...) {
        if (oldGone) dropRecord(current.path);
        throw;
    }
}

void CFSDataStoreTree::moveRecordTo(u16 made) {
    try {
        takeHandle(made, current.path);
        entered(made, current);
    } catch (...) {
        dropStoredAnew(made);
        throw;
    }
    current.handle = made;
    const auto found = findByPath(current.path);
    if (found != objects.end()) found->handle = made;
}

// While the card's table does not name the new object, a new reading loses the file, as when
// any other step of storing it anew fails; every later step writes the table first. So a
// table that cannot be written costs the file only where the card's table may show the new
// object under another name.
void CFSDataStoreTree::enterInCardTable(u16 made) {
    try {
        treeChanged();
        requireCardTableNamesOnlyAs(made, current);
    } catch (...) {
        if (!cardTableNamesOnlyAs(made, current)) dropStoredAnew(made);
        throw;
    }
}

void CFSDataStoreTree::dropStoredAnew(u16 made) {
    dropRecord(current.path);
    if (made != NO_HANDLE) discard(made);
}

}  // namespace libapdu
