// Building the Gost file system's catalogue from the objects on the card, and dropping it when
// another party may have changed them.
#include <algorithm>

#include "appfs/fs_gost.h"

namespace libapdu {

namespace {

bool contains(const std::vector<path>& paths, const path& p) {
    return std::find(paths.begin(), paths.end(), p) != paths.end();
}

// Enters the file's ancestors deepest first, up to the first one already known.
void addAncestors(path p, std::vector<path>& folders) {
    p.pop_back();
    while (!p.empty() && !contains(folders, p)) {
        folders.push_back(p);
        p.pop_back();
    }
}

// Whether `p` lies below `folder`, at any depth.
bool isBelow(const path& p, const path& folder) {
    return p.size() > folder.size() && std::equal(folder.begin(), folder.end(), p.begin());
}

}  // namespace

CFSGost::CFileInfoEx CFSGost::folderEntry(const path& p, u8 user) {
    CFileInfoEx folder;
    folder.type = 2;
    folder.size = 0;
    folder.readAccess = 0;
    folder.writeAccess = user;
    folder.path = p;
    return folder;
}

void CFSGost::init() {
    const u8 user = pinUser();
    std::vector<path> folders = {{ROOT_FID}, {ROOT_FID, 0xE00E}};
    std::vector<CFileInfoEx> built;
    for (u16 fid : listFile()) {
        CFileInfoEx entry = entryFromCard(fid, user, folders);
        // Data objects, and objects whose path is unusable, are no files. Two objects may
        // name one file (an interrupted clean-up, other software): both enter in the card's
        // order, so every opening takes the first for select, store and removal, and the
        // second comes forward only once the first is removed.
        if (!entry.path.empty()) built.push_back(std::move(entry));
    }
    for (const path& p : folders) built.push_back(folderEntry(p, user));
    // The folders that lived in memory alone when the card was forgotten come after what the
    // card shows, as a create would have added them; one that a stored file brought back
    // meanwhile is there once.
    for (const path& p : keptFolders)
        if (!contains(folders, p)) built.push_back(folderEntry(p, user));
    catalogue.swap(built);
    keptFolders.clear();
}

void CFSGost::forgetCard() {
    // Before the catalogue is built again, a second call has nothing new to keep.
    if (!catalogue.empty()) keptFolders = foldersInMemoryAlone();
    catalogue.clear();
    current = CFileInfoEx();
}

std::vector<path> CFSGost::foldersInMemoryAlone() const {
    // A folder that no file's path passes through would not come back from the card; its
    // ancestors stay with it, so that it can be reached.
    std::vector<path> alone;
    for (const CFileInfoEx& folder : catalogue) {
        if (folder.type != 2) continue;
        const bool holdsFile =
            std::any_of(catalogue.begin(), catalogue.end(), [&](const CFileInfoEx& entry) {
                return entry.type == 1 && isBelow(entry.path, folder.path);
            });
        if (!holdsFile) alone.push_back(folder.path);
    }
    std::vector<path> kept;
    for (const CFileInfoEx& folder : catalogue) {
        if (folder.type != 2 || contains(kept, folder.path)) continue;
        const bool needed = std::any_of(alone.begin(), alone.end(), [&](const path& p) {
            return p == folder.path || isBelow(p, folder.path);
        });
        if (needed) kept.push_back(folder.path);
    }
    return kept;
}

CFSGost::CFileInfoEx CFSGost::entryFromCard(u16 fid, u8 user, std::vector<path>& folders) {
    CFileInfoEx entry;
    entry.type = 1;
    entry.readAccess = 0;
    entry.writeAccess = user;
    entry.objectFid = fid;
    // A later attribute of the same tag overrides the earlier one, or continues it (size).
    for (const CAtribute& attribute : listAtr(fid)) {
        if (attribute.value.empty()) continue;
        switch (attribute.tag) {
            case ATR_PATH: {
                path p = valuePath(attribute.value);
                // A path deeper than any the facet creates is not shown; it would only cost
                // memory and time.
                if (p.empty() || p.size() > MAX_PATH_DEPTH) break;
                entry.path = p;
                addAncestors(std::move(p), folders);
                break;
            }
            case ATR_SIZE:
                for (u8 b : attribute.value) entry.size = static_cast<u16>((entry.size << 8) | b);
                break;
            case ATR_DATA_LINK:
                entry.readAccess = user;
                entry.dataFid = valueLink(attribute.value);
                break;
            default:
                break;
        }
    }
    return entry;
}

}  // namespace libapdu
