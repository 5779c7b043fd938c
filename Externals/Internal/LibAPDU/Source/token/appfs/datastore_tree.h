// What the two DataStore layouts share once their tree is in memory: records found by path,
// the children of a folder, the checks before a new object is stored and before a piece of
// content moves, and the image a write leaves behind. A record type has the fields
// `fileInfo` and `path`.
#pragma once

#include <algorithm>
#include <vector>

#include "libapdu.internal.h"

namespace libapdu {
namespace datastore {

constexpr u16 ROOT_FID = 0x3F00;
constexpr u8 FILE_TYPE = 1;
constexpr u8 FOLDER_TYPE = 2;
// Neither layout keeps a file larger than this.
constexpr u16 LARGEST_FILE = 0x4000;

// Paths are taken from the root: an empty path, or one that does not begin with 3F00,
// gets 3F00 in front.
path fromRoot(path p);

template <typename Record>
typename std::vector<Record>::iterator findByPath(std::vector<Record>& records, const path& p) {
    return std::find_if(records.begin(), records.end(),
                        [&](const Record& r) { return r.path == p; });
}

// The record a select makes current: the first one whose path is `p` taken from the root;
// 0x6A82 when there is none.
template <typename Record>
const Record& selected(std::vector<Record>& records, path p) {
    const auto found = findByPath(records, fromRoot(std::move(p)));
    if (found == records.end()) Raise(0x6A82);
    return *found;
}

// The last FID of every record of `kind` (1 files, 2 folders; 0xFACE otherwise) one level
// below `folder`, in list order; 0x6283 when `folder` is no folder.
template <typename Record>
std::vector<u16> childrenOf(const std::vector<Record>& records, const Record& folder, u8 kind) {
    if (folder.fileInfo.type != FOLDER_TYPE) Raise(0x6283);
    if (kind != FILE_TYPE && kind != FOLDER_TYPE) Raise(0xFACE);
    const path& base = folder.path;
    std::vector<u16> out;
    for (const Record& r : records) {
        if (r.path.size() != base.size() + 1 || r.fileInfo.type != kind) continue;
        if (std::equal(base.begin(), base.end(), r.path.begin())) out.push_back(r.path.back());
    }
    return out;
}

// The record stands for the root that a blank store has only in memory.
template <typename Record>
bool isUnstoredRoot(const Record& r) {
    return r.path == path{ROOT_FID} && r.handle == 0xFFFF;
}

// Refuses a new object below `parent` that the store cannot take (the FID itself is checked
// by the caller): the parent must be a folder (0x6283), a file at most LARGEST_FILE bytes
// that fits the free memory (0x6400). Gives the descriptor to store: only files have a size.
CFileInfo admitNew(IApplet* applet, const CFileInfo& parent, CFileInfo info);

// One piece of content of the selected object (handle `handle`): it must be a file with a
// name (0x6283) and the piece must lie inside it, reckoned without 16-bit wrap-around
// (0x6282 for a read, 0x6A84 for a write). An empty piece sends nothing. A read answer
// shorter than the piece is 0x6282; the card's further bytes are not looked at.
void readPiece(IApplet* applet, const CFileInfo& file, u16 fid, u16 handle, bytes& chunk,
               u16 offset);
void writePiece(IApplet* applet, const CFileInfo& file, u16 fid, const bytes& chunk, u16 offset);

// The whole content of `file` after `data` is placed at `offset`: the object is always
// rewritten whole, so what the data does not cover is read first through `fs`. Refuses a
// folder or an unnamed record (0x6283) and data outside the file (0x6A84) before anything
// is sent.
bytes imageAfterWrite(IAppFS& fs, const CFileInfo& file, u16 fid, const bytes& data, u16 offset);

}  // namespace datastore
}  // namespace libapdu
