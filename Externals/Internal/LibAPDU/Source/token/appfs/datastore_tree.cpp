#include "appfs/datastore_tree.h"

#include "appfs/datastore_objects.h"

namespace libapdu {
namespace datastore {

namespace {
constexpr u16 WRONG_KIND = 0x6283;
constexpr u16 NO_SPACE = 0x6400;
constexpr u16 READ_OUTSIDE = 0x6282;
constexpr u16 WRITE_OUTSIDE = 0x6A84;
}  // namespace

path fromRoot(path p) {
    if (p.empty() || p.front() != ROOT_FID) p.insert(p.begin(), ROOT_FID);
    return p;
}

CFileInfo admitNew(IApplet* applet, const CFileInfo& parent, CFileInfo info) {
    if (parent.type != FOLDER_TYPE) Raise(WRONG_KIND);
    if (info.size > LARGEST_FILE) Raise(NO_SPACE);
    if (info.type != FILE_TYPE) info.size = 0;
    if (info.size != 0 && applet->info()->memoryFree() < info.size) Raise(NO_SPACE);
    return info;
}

namespace {
void checkPiece(const CFileInfo& file, u16 fid, u16 offset, std::size_t length, u16 outside) {
    if (file.type != FILE_TYPE || fid == 0) Raise(WRONG_KIND);
    if (offset > file.size || length > static_cast<std::size_t>(file.size - offset)) Raise(outside);
}
}  // namespace

void readPiece(IApplet* applet, const CFileInfo& file, u16 fid, u16 handle, bytes& chunk,
               u16 offset) {
    checkPiece(file, fid, offset, chunk.size(), READ_OUTSIDE);
    if (chunk.empty()) return;
    const bytes data = CDataStoreObjects(applet).read(handle, offset, static_cast<u16>(chunk.size()),
                                                      file.readAccess != 0);
    if (data.size() < chunk.size()) Raise(READ_OUTSIDE);
    std::copy(data.begin(), data.begin() + chunk.size(), chunk.begin());
}

void writePiece(IApplet* applet, const CFileInfo& file, u16 fid, const bytes& chunk, u16 offset) {
    checkPiece(file, fid, offset, chunk.size(), WRITE_OUTSIDE);
    if (chunk.empty()) return;
    CDataStoreObjects(applet).writeBuffer(offset, chunk, file.readAccess != 0);
}

bytes imageAfterWrite(IAppFS& fs, const CFileInfo& file, u16 fid, const bytes& data, u16 offset) {
    if (file.type != FILE_TYPE || fid == 0) Raise(WRONG_KIND);
    if (offset > file.size || data.size() > static_cast<std::size_t>(file.size - offset))
        Raise(WRITE_OUTSIDE);
    bytes image(file.size, 0);
    if (offset != 0 || data.size() != file.size) fs.read(image, 0);
    std::copy(data.begin(), data.end(), image.begin() + offset);
    return image;
}

}  // namespace datastore
}  // namespace libapdu
