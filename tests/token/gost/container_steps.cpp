/*
 * Carries out the provider's container steps through a token's facets: containers are folders
 * under E00E/0B00, with their files one level below. selectIfPresent turns the not-found code
 * 0x6A82 into false and rethrows any other failure. Listing, opening and storing use it to decide
 * between using an object and creating it. storeContainerFile creates any missing folders and a
 * file big enough for the data, writes from offset 0, and removes a file it made itself when the
 * write fails.
 */
#include "container_steps.h"

#include <algorithm>

#include "libapdu.helper.h"

namespace gost_testing {

using libapdu::bytes;
using libapdu::CAdapter;
using libapdu::path;
using libapdu::u16;

namespace {

const path CONTAINER_ROOT = {0xE00E, 0x0B00};
const libapdu::u8 FILE_TYPE = 1;
const libapdu::u8 FOLDER_TYPE = 2;

bool selectIfPresent(CAdapter adapter, const path& p) {
    try {
        adapter.fs->select(p);
        return true;
    } catch (const libapdu::IException& e) {
        // Only 0x6A82 counts as absent, so any other card error reaches the caller instead of
        // being taken for a missing object.
        if (e.code() != 0x6A82) throw;
    }
    return false;
}

path fileOf(u16 container, u16 fid) {
    path p = containerPath(container);
    p.push_back(fid);
    return p;
}

}  // namespace

path containerPath(u16 container) {
    path p = CONTAINER_ROOT;
    p.push_back(container);
    return p;
}

std::vector<u16> containers(CAdapter adapter) {
    if (!selectIfPresent(adapter, CONTAINER_ROOT)) return {};
    return adapter.fs->list(FOLDER_TYPE);
}

void openContainer(CAdapter adapter, u16 container, bool create) {
    const path p = containerPath(container);
    if (selectIfPresent(adapter, p)) return;
    // Raise throws, so the folders are created only when create is set.
    if (!create) libapdu::Raise(0x6A82);
    libapdu::FileCreatePath(adapter, p, libapdu::CFileInfo(FOLDER_TYPE, 0, 0, 0));
}

void closeContainer(CAdapter adapter, u16 container, bool remove) {
    // Without remove, closing sends nothing to the card.
    if (!remove) return;
    adapter.fs->select(containerPath(container));
    adapter.fs->remove();
}

void storeContainerFile(CAdapter adapter, u16 container, const ContainerFile& file,
                        const bytes& data) {
    const path p = fileOf(container, file.fid);
    bool made = false;
    if (selectIfPresent(adapter, p)) {
        // An existing file is never grown: a 100-byte file given 120 bytes raises 0x6A84 before
        // any write, while 80 bytes are written at offset 0 and the last 20 bytes stay as they
        // were.
        if (adapter.fs->info().size < data.size()) libapdu::Raise(0x6A84);
    } else {
        const path dir = containerPath(container);
        libapdu::FileCreatePath(adapter, dir, libapdu::CFileInfo(FOLDER_TYPE, 0, 0, 0));
        adapter.fs->select(dir);
        // Writing always needs the user PIN's access byte; reading needs it only when the file is
        // read-protected, and is open (0) otherwise.
        const libapdu::u8 user = libapdu::PinExtractAccess(adapter.pin->pathUser());
        // Example: an initial size of 256 with 300 bytes of data makes a 300-byte file, and 40
        // bytes of data make a 256-byte one.
        const std::size_t size = std::max<std::size_t>(file.initialSize, data.size());
        adapter.fs->create(file.fid, libapdu::CFileInfo(FILE_TYPE, static_cast<u16>(size),
                                                        file.readProtected ? user : 0, user));
        made = true;
    }
    try {
        // Selecting p again puts the file in front of the write in both branches.
        adapter.fs->select(p);
        adapter.fs->write(data, 0);
    } catch (...) {
        // Only a file this call made is removed, and a failing cleanup is swallowed so that the
        // write's own exception is the one rethrown.
        if (made) {
            try {
                adapter.fs->select(p);
                adapter.fs->remove();
            } catch (...) {
            }
        }
        throw;
    }
}

bytes readContainerFile(CAdapter adapter, u16 container, u16 fid) {
    adapter.fs->select(fileOf(container, fid));
    return libapdu::FileRead(adapter);
}

void deleteContainerFile(CAdapter adapter, u16 container, u16 fid) {
    adapter.fs->select(fileOf(container, fid));
    adapter.fs->remove();
}

}  // namespace gost_testing
