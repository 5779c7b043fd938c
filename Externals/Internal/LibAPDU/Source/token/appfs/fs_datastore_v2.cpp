#include "appfs/fs_datastore_v2.h"

#include <algorithm>

namespace libapdu {

using datastore::ROOT_FID;

namespace {

constexpr u16 OBJECT_LABEL = 0x4444;
constexpr u16 TABLE_LABEL = 0x3333;
constexpr u16 TABLE_SIZE = CDataStoreTable::SIZE;
constexpr u16 NO_HANDLE = CDataStoreObjects::NO_HANDLE;

constexpr u16 MALFORMED = 0x6281;
constexpr u16 NO_SPACE = 0x6400;

// The object with `handle` when it is a file or folder of the tree: an entry that names a
// table object, or an object of another label, names no file.
const tagRecordInfo* treeObject(const std::vector<tagRecordInfo>& records, u16 handle) {
    const auto object = std::find_if(records.begin(), records.end(),
                                     CFSDataStore_v2::CFileNamePredicate(handle));
    return object != records.end() && object->label == OBJECT_LABEL ? &*object : nullptr;
}

bool isTableObject(const tagRecordInfo& r) { return r.label == TABLE_LABEL; }

}  // namespace

bool CFSDataStore_v2::CFindRootPredicate::operator()(const CFileInfoEx& r) const {
    return r.fid == ROOT_FID;
}

CFSDataStore_v2::CFSDataStore_v2(IApplet* applet) : CFSDataStoreTree(applet) {}

void CFSDataStore_v2::forgetCard() {
    CFSDataStoreTree::forgetCard();
    tableHandle = NO_HANDLE;
    table.reset();
}


bytes CFSDataStore_v2::readTable(CDataStoreObjects& store, u16 handle) {
    bytes image(TABLE_SIZE, 0);
    for (u16 offset = 0; offset < TABLE_SIZE; offset += bit_size()) {
        const u16 c = std::min<u16>(bit_size(), TABLE_SIZE - offset);
        const bytes piece = store.read(handle, offset, c, false);
        if (piece.size() != c) Raise(MALFORMED);
        std::copy(piece.begin(), piece.end(), image.begin() + offset);
    }
    return image;
}

void CFSDataStore_v2::init() {
    // A load that failed part-way left records and table bytes behind; both are read again.
    objects.clear();
    known.clear();
    tableHandle = NO_HANDLE;
    table.reset();

    CDataStoreObjects objectsOnCard = store();
    const std::vector<tagRecordInfo> records = objectsOnCard.enumerate();
    for (const tagRecordInfo& r : records) known.insert(r.handle);
    for (auto t = std::find_if(records.begin(), records.end(), CUserLabelPredicate(TABLE_LABEL));
         t != records.end();
         t = std::find_if(t + 1, records.end(), CUserLabelPredicate(TABLE_LABEL))) {
        if (tableHandle == NO_HANDLE) {
            tableHandle = t->handle;
            if (t->size != TABLE_SIZE) Raise(MALFORMED);
            table.loadMain(readTable(objectsOnCard, tableHandle));
        } else if (t->size == TABLE_SIZE) {
            table.loadOther(t->handle, readTable(objectsOnCard, t->handle),
                            [&](u16 handle) { return treeObject(records, handle) != nullptr; });
        }
    }
    // Loading the same store again gives the same tree: the card holds it in effect.
    table.loaded();

    const u8 user = pinUser();
    for (u16 handle = 0; handle < ENTRIES; ++handle) {
        const CDataStoreTable::Entry entry = table.entry(handle);
        if (entry.empty()) continue;
        const tagRecordInfo* object = treeObject(records, handle);
        if (!object) {
            // An entry that outlived its object (a remove or a rewrite whose table never got
            // through), or older than the table object that took its handle. Memory drops it;
            // the card's table keeps it until the table is written, and until then no new
            // object may stay under its handle.
            table.clear(handle);
            continue;
        }
        CFileInfoEx r = recordOf(*object, user);
        r.fid = entry.fid;
        r.parent = entry.parent;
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

void CFSDataStore_v2::reread(const std::vector<tagRecordInfo>& listing) {
    std::vector<tagRecordInfo> unseen;
    for (const tagRecordInfo& r : listing)
        if (known.count(r.handle) == 0) unseen.push_back(r);

    if (tableHandle == NO_HANDLE && table.commitUnconfirmed()) {
        // The only table object the facet can have made unseen: its commit as new was sent.
        const auto made = std::find_if(unseen.begin(), unseen.end(), [](const tagRecordInfo& r) {
            return isTableObject(r) && r.size == TABLE_SIZE;
        });
        if (made != unseen.end()) tableHandle = made->handle;
    }
    for (const u16 other : table.otherTables()) {
        const auto object = std::find_if(listing.begin(), listing.end(), CFileNamePredicate(other));
        if (object == listing.end() || !isTableObject(*object)) table.otherTableGone(other);
    }
    dropGone(listing);

    // A file or folder that a commit whose answer never came made: no entry names it, so no
    // load would ever show it. It is the facet's own, and goes.
    for (const tagRecordInfo& r : unseen) {
        if (r.label != OBJECT_LABEL || !table.entry(r.handle).empty()) continue;
        const auto commit = std::find_if(unanswered.begin(), unanswered.end(), [&](const tagRecordInfo& c) {
            return c.label == r.label && c.size == r.size && (c.priv != 0) == (r.priv != 0);
        });
        if (commit == unanswered.end()) continue;
        unanswered.erase(commit);
        try {
            store().remove(r.handle, [&] { known.erase(r.handle); });
        } catch (const IException&) {
            // It stays, known, so that no lost answer takes it for a new object.
        }
    }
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
    const bytes written = table.image();
    CDataStoreObjects objectsOnCard = store();
    objectsOnCard.openWriteBuffer(TABLE_SIZE);
    for (u16 offset = 0; offset < TABLE_SIZE; offset += bit_size()) {
        const u16 c = std::min<u16>(bit_size(), TABLE_SIZE - offset);
        objectsOnCard.writeBuffer(offset, bytes(written.begin() + offset, written.begin() + offset + c), false);
    }
    // From the commit on, the card may hold this image whatever the answer says.
    table.commitSent();
    if (tableHandle == NO_HANDLE) {
        const u16 made = objectsOnCard.commitNew(false, TABLE_LABEL, TABLE_SIZE);
        tableHandle = made;
        takeHandle(made, {});
    } else {
        objectsOnCard.commitExisting(tableHandle);
    }
    table.written(written);
    deleteOtherTables(objectsOnCard);
}

// What the other tables held is in this one now. One whose delete fails is tried again with
// the next write, unless the card was found not to hold it any more; when that could not be
// learnt, the next listing of the store tells.
void CFSDataStore_v2::deleteOtherTables(CDataStoreObjects& objectsOnCard) {
    for (std::vector<u16> others = table.otherTables(); !others.empty(); others.pop_back()) {
        const u16 other = others.back();
        bool gone = false;
        try {
            objectsOnCard.remove(other, [&] { gone = true; });
        } catch (const IException&) {
            // The table is written; an extra one that stays is no reason to fail the step.
        }
        if (!gone) break;
        known.erase(other);
        table.otherTableGone(other);
    }
}

u16 CFSDataStore_v2::labelOf(const CFileInfoEx&) { return OBJECT_LABEL; }

void CFSDataStore_v2::entered(u16 handle, const CFileInfoEx& record) {
    if (handle >= ENTRIES) Raise(NO_SPACE);
    table.set(handle, {record.parent, record.fid});
}

}  // namespace libapdu
