// Multi-step file operations over an adapter's file-system and PIN facets.
#include <cstddef>
#include <utility>

#include "card_outcome.h"
#include "libapdu.helper.h"

namespace libapdu {

namespace {

// The tree being deleted is the card's; a card that reports a directory inside itself (or an
// absurdly deep tree) must not exhaust the stack.
const std::size_t MAX_DELETE_DEPTH = 64;

u8 userPinAccess(CAdapter& adapter) { return PinExtractAccess(adapter.pin->pathUser()); }

void deleteTree(CAdapter& adapter, path& p, std::size_t depth) {
    if (depth > MAX_DELETE_DEPTH) Raise(0x6281);
    adapter.fs->select(p);
    if (adapter.fs->info().type == 1) {
        adapter.fs->remove();
        return;
    }
    // Both lists are taken before anything goes, so deleting cannot shift them.
    const std::vector<u16> files = adapter.fs->list(1);
    const std::vector<u16> dirs = adapter.fs->list(2);
    for (u16 f : files) {
        p.push_back(f);
        adapter.fs->select(p);
        adapter.fs->remove();
        p.pop_back();
    }
    for (u16 d : dirs) {
        p.push_back(d);
        deleteTree(adapter, p, depth + 1);
        p.pop_back();
    }
    adapter.fs->select(p);
    adapter.fs->remove();
}

}  // namespace

u8 PinExtractAccess(const path& p) {
    if (p.empty()) Raise(0x6B00);
    return static_cast<u8>(p.back() & 0xFF);
}

CFileInfo FileMakeDirInfo(CAdapter adapter) { return CFileInfo(2, 0, 0, userPinAccess(adapter)); }

CFileInfo FileMakeFileInfo(CAdapter adapter, u16 size, bool isPrivate) {
    const u8 user = userPinAccess(adapter);
    return CFileInfo(1, size, isPrivate ? user : 0, user);
}

bytes FileRead(CAdapter adapter) {
    bytes buffer(adapter.fs->info().size, 0);
    adapter.fs->read(buffer, 0);
    return buffer;
}

void FileCreatePath(CAdapter adapter, const path& p, CFileInfo info) {
    // Find the longest prefix that exists, from the full path down to the root. Only the
    // card's own "not found" makes an element one to create: a select that failed otherwise
    // says nothing of it, and a create there could meet what is already there.
    path prefix = p;
    for (;;) {
        try {
            adapter.fs->select(prefix);
            break;
        } catch (const IException& e) {
            if (prefix.empty() || !cardFoundNothing(e)) throw;
            prefix.pop_back();
        }
    }
    // Create each missing element inside the one before it.
    while (prefix.size() < p.size()) {
        const u16 fid = p[prefix.size()];
        adapter.fs->select(prefix);
        adapter.fs->create(fid, info);
        prefix.push_back(fid);
    }
}

void FileCreateAndWrite(CAdapter adapter, path p, CFileInfo info, const bytes& data) {
    FileCreation creation = FileCreation::NotTried;
    FileCreateAndWrite(adapter, std::move(p), info, data, creation);
}

void FileCreateAndWrite(CAdapter adapter, path p, CFileInfo info, const bytes& data,
                        FileCreation& creation) {
    creation = FileCreation::NotTried;
    if (p.empty()) Raise(0x6B00);
    const u16 fid = p.back();
    p.pop_back();
    adapter.fs->select(p);
    creation = FileCreation::Unconfirmed;
    adapter.fs->create(fid, info);
    creation = FileCreation::Confirmed;
    p.push_back(fid);
    adapter.fs->select(p);
    adapter.fs->write(data, 0);
}

void FileDeletePath(CAdapter adapter, path p) { deleteTree(adapter, p, 0); }

}  // namespace libapdu
