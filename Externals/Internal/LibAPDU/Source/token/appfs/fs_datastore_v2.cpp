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

// The entry of `handle` in a table image as one value: parent, then FID above it; 0 for none.
u32 entryIn(const bytes& image, u16 handle) {
    const std::size_t at = static_cast<std::size_t>(handle) * ENTRY_SIZE;
    return littleEndianAt(image, at) | static_cast<u32>(littleEndianAt(image, at + 2)) << 16;
}

u32 entryFor(u16 parent, u16 fid) { return parent | static_cast<u32>(fid) << 16; }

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

CFSDataStore_v2::CFSDataStore_v2(IApplet* applet)
    : CFSDataStoreTree(applet), table(TABLE_SIZE, 0), tableOnCard(TABLE_SIZE, 0) {}

bool CFSDataStore_v2::entryOf(u16 handle) const {
    if (handle >= ENTRIES) return false;
    const auto at = table.begin() + static_cast<std::size_t>(handle) * ENTRY_SIZE;
    return std::any_of(at, at + ENTRY_SIZE, [](u8 b) { return b != 0; });
}

void CFSDataStore_v2::setEntry(u16 handle, u16 parent, u16 fid) {
    if (handle >= ENTRIES) return;
    const std::size_t at = static_cast<std::size_t>(handle) * ENTRY_SIZE;
    table[at] = static_cast<u8>(parent & 0xFF);
    table[at + 1] = static_cast<u8>(parent >> 8);
    table[at + 2] = static_cast<u8>(fid & 0xFF);
    table[at + 3] = static_cast<u8>(fid >> 8);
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

// A second table comes from a table object whose handle never reached its writer, which
// then made another. Neither is taken on trust alone: an entry only one of them has is
// kept, and tables that name one object differently leave the store unreadable (0x6281)
// rather than a guess.
void CFSDataStore_v2::mergeTable(const bytes& other, const std::vector<tagRecordInfo>& records) {
    for (u16 handle = 0; handle < ENTRIES; ++handle) {
        const auto at = table.begin() + handle * ENTRY_SIZE;
        const auto theirs = other.begin() + handle * ENTRY_SIZE;
        if (std::all_of(theirs, theirs + ENTRY_SIZE, [](u8 b) { return b == 0; })) continue;
        if (std::equal(theirs, theirs + ENTRY_SIZE, at)) continue;
        if (!treeObject(records, handle)) continue;
        if (!std::all_of(at, at + ENTRY_SIZE, [](u8 b) { return b == 0; })) Raise(MALFORMED);
        std::copy(theirs, theirs + ENTRY_SIZE, at);
    }
}

void CFSDataStore_v2::init() {
    // A load that failed part-way left records and table bytes behind; both are read again.
    objects.clear();
    known.clear();
    tableHandle = NO_HANDLE;
    otherTables.clear();
    table.assign(TABLE_SIZE, 0);
    tableUncertain = false;

    CDataStoreObjects objectsOnCard = store();
    const std::vector<tagRecordInfo> records = objectsOnCard.enumerate();
    for (const tagRecordInfo& r : records) known.insert(r.handle);
    for (auto t = std::find_if(records.begin(), records.end(), CUserLabelPredicate(TABLE_LABEL));
         t != records.end();
         t = std::find_if(t + 1, records.end(), CUserLabelPredicate(TABLE_LABEL))) {
        if (tableHandle == NO_HANDLE) {
            tableHandle = t->handle;
            if (t->size != TABLE_SIZE) Raise(MALFORMED);
            table = readTable(objectsOnCard, tableHandle);
        } else if (t->size == TABLE_SIZE) {
            OtherTable other{t->handle, readTable(objectsOnCard, t->handle)};
            mergeTable(other.image, records);
            otherTables.push_back(std::move(other));
        }
    }
    // Loading the same store again gives the same tree: the card holds it in effect.
    tableOnCard = table;

    const u8 user = pinUser();
    for (u16 handle = 0; handle < ENTRIES; ++handle) {
        const u16 parent = littleEndianAt(table, handle * ENTRY_SIZE);
        const u16 fid = littleEndianAt(table, handle * ENTRY_SIZE + 2);
        if (parent == 0 && fid == 0) continue;
        const tagRecordInfo* object = treeObject(records, handle);
        if (!object) {
            // An entry that outlived its object (a remove or a rewrite whose table never got
            // through), or older than the table object that took its handle. Memory drops it;
            // the card's table keeps it until the table is written, and until then no new
            // object may stay under its handle.
            setEntry(handle, 0, 0);
            continue;
        }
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

void CFSDataStore_v2::reread(const std::vector<tagRecordInfo>& listing) {
    std::vector<tagRecordInfo> unseen;
    for (const tagRecordInfo& r : listing)
        if (known.count(r.handle) == 0) unseen.push_back(r);

    if (tableHandle == NO_HANDLE && tableUncertain) {
        // The only table object the facet can have made unseen: its commit as new was sent.
        const auto made = std::find_if(unseen.begin(), unseen.end(), [](const tagRecordInfo& r) {
            return isTableObject(r) && r.size == TABLE_SIZE;
        });
        if (made != unseen.end()) tableHandle = made->handle;
    }
    otherTables.erase(std::remove_if(otherTables.begin(), otherTables.end(),
                                     [&](const OtherTable& other) {
                                         const auto object = std::find_if(listing.begin(), listing.end(),
                                                                          CFileNamePredicate(other.handle));
                                         return object == listing.end() || !isTableObject(*object);
                                     }),
                      otherTables.end());
    dropGone(listing);

    // A file or folder that a commit whose answer never came made: no entry names it, so no
    // load would ever show it. It is the facet's own, and goes.
    for (const tagRecordInfo& r : unseen) {
        if (r.label != OBJECT_LABEL || entryOf(r.handle)) continue;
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

void CFSDataStore_v2::reissued(u16 handle) {
    otherTables.erase(std::remove_if(otherTables.begin(), otherTables.end(),
                                     [&](const OtherTable& other) { return other.handle == handle; }),
                      otherTables.end());
}

bool CFSDataStore_v2::treeStale() {
    if (tableUncertain) return true;
    for (u16 handle = 0; handle < ENTRIES; ++handle) {
        const u32 entry = entryIn(table, handle);
        if (entry != 0 && entry != entryIn(tableOnCard, handle)) return true;
    }
    return false;
}

bool CFSDataStore_v2::namesGoneObjects() {
    if (tableUncertain) return true;
    for (u16 handle = 0; handle < ENTRIES; ++handle)
        if (entryIn(table, handle) == 0 && cardGivesOtherwise(handle, 0)) return true;
    return false;
}

bool CFSDataStore_v2::namedOtherwise(u16 handle, const CFileInfoEx& record) {
    return handle < ENTRIES && cardGivesOtherwise(handle, entryFor(record.parent, record.fid));
}

// While a commit of the table is unconfirmed, the card holds the table it replaced or the one
// just sent, which came from memory; so the table it replaced is what may differ.
bool CFSDataStore_v2::cardGivesOtherwise(u16 handle, u32 entry) const {
    const auto differs = [&](const bytes& image) {
        const u32 onCard = entryIn(image, handle);
        return onCard != 0 && onCard != entry;
    };
    if (differs(tableOnCard)) return true;
    return std::any_of(otherTables.begin(), otherTables.end(),
                       [&](const OtherTable& other) { return differs(other.image); });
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
    const bytes written = table;
    CDataStoreObjects objectsOnCard = store();
    objectsOnCard.openWriteBuffer(TABLE_SIZE);
    for (u16 offset = 0; offset < TABLE_SIZE; offset += bit_size()) {
        const u16 c = std::min<u16>(bit_size(), TABLE_SIZE - offset);
        objectsOnCard.writeBuffer(offset, bytes(written.begin() + offset, written.begin() + offset + c), false);
    }
    // From the commit on, the card may hold this image whatever the answer says.
    tableUncertain = true;
    if (tableHandle == NO_HANDLE) {
        const u16 made = objectsOnCard.commitNew(false, TABLE_LABEL, TABLE_SIZE);
        tableHandle = made;
        takeHandle(made, {});
    } else {
        objectsOnCard.commitExisting(tableHandle);
    }
    tableOnCard = written;
    tableUncertain = false;
    deleteOtherTables(objectsOnCard);
}

// What the other tables held is in this one now. One whose delete fails is tried again with
// the next write, unless the card was found not to hold it any more; when that could not be
// learnt, the next listing of the store tells.
void CFSDataStore_v2::deleteOtherTables(CDataStoreObjects& objectsOnCard) {
    while (!otherTables.empty()) {
        const u16 other = otherTables.back().handle;
        bool gone = false;
        try {
            objectsOnCard.remove(other, [&] { gone = true; });
        } catch (const IException&) {
            // The table is written; an extra one that stays is no reason to fail the step.
        }
        if (!gone) break;
        known.erase(other);
        otherTables.pop_back();
    }
}

u16 CFSDataStore_v2::labelOf(const CFileInfoEx&) { return OBJECT_LABEL; }

void CFSDataStore_v2::entered(u16 handle, const CFileInfoEx& record) {
    if (handle >= ENTRIES) Raise(NO_SPACE);
    setEntry(handle, record.parent, record.fid);
}

}  // namespace libapdu
