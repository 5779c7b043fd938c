// Building the Gost file system's catalogue from the objects on the card.
#include <algorithm>

#include "appfs/fs_gost.h"

namespace libapdu {

namespace {

// Enters the file's ancestors deepest first, up to the first one already known.
void addAncestors(path p, std::vector<path>& folders) {
    p.pop_back();
    while (!p.empty() && std::find(folders.begin(), folders.end(), p) == folders.end()) {
        folders.push_back(p);
        p.pop_back();
    }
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
        // Data objects, and objects whose path is unusable, are no files.
        if (!entry.path.empty()) built.push_back(std::move(entry));
    }
    for (const path& p : folders) built.push_back(folderEntry(p, user));
    catalogue.swap(built);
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
