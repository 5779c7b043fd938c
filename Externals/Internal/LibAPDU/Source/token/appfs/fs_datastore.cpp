#include "appfs/fs_datastore.h"

namespace libapdu {

using datastore::ROOT_FID;

namespace {

constexpr u16 NO_SPACE = 0x6400;
constexpr u16 NO_KEY_BYTE = 0x6B00;

// The root object's label: the key byte of 3F00 below the parent "handle" 3F.
constexpr u16 ROOT_LABEL = 0x3F3F;
constexpr u16 NO_HANDLE = CDataStoreObjects::NO_HANDLE;
// Only the low byte of a parent's handle fits into a label.
constexpr u16 LARGEST_PARENT_HANDLE = 0xFF;

// Key bytes first..last stand for the FIDs from `fid` on, in order.
struct KeyRange {
    u8 first;
    u8 last;
    u16 fid;
};

constexpr KeyRange KEY_RANGES[] = {
    {0x3F, 0x3F, 0x3F00}, {0xEE, 0xEE, 0xE00E}, {0x0B, 0x0B, 0x0B00}, {0x0C, 0x0C, 0x0C00},
    {0x1C, 0x1C, 0x0C01}, {0xC0, 0xC9, 0xCC00}, {0x10, 0x15, 0xCC0A}, {0xCA, 0xCF, 0xCC10},
    {0x16, 0x1B, 0xCC16}, {0xBC, 0xBC, 0xCC1C}, {0x1D, 0x24, 0xCC1D}, {0xF0, 0xF7, 0xF000},
    {0xDE, 0xDE, 0xDE01}, {0xDF, 0xDF, 0xDE02}, {0xA1, 0xA1, 0x7210}, {0xA2, 0xA2, 0xBAD0},
    {0xA3, 0xA3, 0xE1F8}, {0xA4, 0xA4, 0x0043}, {0xA5, 0xA5, 0x1213}, {0xA6, 0xA6, 0x7000},
    {0xA7, 0xA7, 0x130A}, {0xA8, 0xA8, 0x1805}, {0xA9, 0xA9, 0x0001}, {0xAA, 0xAA, 0xA002},
    {0xAB, 0xAB, 0x1212}, {0xAC, 0xAC, 0x5555}, {0xAD, 0xAD, 0x6666}, {0xAE, 0xAE, 0x7777},
    {0xAF, 0xAF, 0x0001},
};

}  // namespace

CFSDataStore::CFSDataStore(IApplet* applet) : CFSDataStoreTree(applet) {
    for (const KeyRange& range : KEY_RANGES)
        for (unsigned key = range.first; key <= range.last; ++key)
            keyTable[static_cast<u16>(key)] = static_cast<u16>(range.fid + (key - range.first));
}

u8 CFSDataStore::keyOf(u16 fid) const {
    for (const auto& entry : keyTable)
        if (entry.second == fid) return static_cast<u8>(entry.first);
    Raise(NO_KEY_BYTE);
}

void CFSDataStore::init() { load(store().enumerate()); }

void CFSDataStore::load(const std::vector<tagRecordInfo>& records) {
    // A reading that failed part-way left records behind; they are read again.
    objects.clear();
    known.clear();
    const u8 user = pinUser();
    for (const tagRecordInfo& record : records) {
        known.insert(record.handle);
        const auto key = keyTable.find(record.label & 0xFF);
        if (key == keyTable.end()) continue;
        CFileInfoEx r = recordOf(record, user);
        r.fid = key->second;
        objects.push_back(r);
    }
    placeRecords();
    if (objects.empty()) {
        CFileInfoEx root = blankRoot(user);
        root.label = NO_HANDLE;
        objects.push_back(root);
    }
    initialized = true;
}

// The parent of a record is the first record whose handle equals its label's high byte.
// The card lists objects by handle, and a reused handle puts a child before its parent, so
// chains are followed to the root whatever the order; a chain that loops or ends without
// reaching the root leaves its records without a path (they can be neither selected nor
// listed).
void CFSDataStore::placeRecords() {
    enum State : u8 { UNKNOWN, VISITING, PLACED, LOST };
    const std::size_t n = objects.size();
    std::vector<State> state(n, UNKNOWN);
    std::vector<std::size_t> firstWithHandle(LARGEST_PARENT_HANDLE + 1, n);
    for (std::size_t i = n; i-- > 0;)
        if (objects[i].handle <= LARGEST_PARENT_HANDLE) firstWithHandle[objects[i].handle] = i;

    bool rootFound = false;
    for (std::size_t i = 0; i < n; ++i) {
        if (objects[i].label != ROOT_LABEL) continue;
        // Only the first root-labelled object is the root; any other one stays unplaced.
        state[i] = rootFound ? LOST : PLACED;
        if (!rootFound) objects[i].path = {ROOT_FID};
        rootFound = true;
    }

    std::vector<std::size_t> chain;
    for (std::size_t i = 0; i < n; ++i) {
        chain.clear();
        std::size_t at = i;
        while (at < n && state[at] == UNKNOWN) {
            state[at] = VISITING;
            chain.push_back(at);
            at = firstWithHandle[objects[at].label >> 8];
        }
        const bool placed = at < n && state[at] == PLACED;
        for (std::size_t k = chain.size(); k-- > 0;) {
            CFileInfoEx& r = objects[chain[k]];
            if (placed) {
                r.path = objects[at].path;
                r.path.push_back(r.fid);
                at = chain[k];
            }
            state[chain[k]] = placed ? PLACED : LOST;
        }
    }
}

u16 CFSDataStore::labelOf(const CFileInfoEx& record) {
    if (record.path == path{ROOT_FID}) return ROOT_LABEL;
    // The label keeps only the low byte of the parent's handle: below a folder with a larger
    // handle the object would hang under another one when the store is read again.
    if (record.parent > LARGEST_PARENT_HANDLE) Raise(NO_SPACE);
    return static_cast<u16>((record.parent << 8) | keyOf(record.fid));
}

}  // namespace libapdu
