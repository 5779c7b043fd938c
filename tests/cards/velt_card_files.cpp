/*
 * Holds a Velt card's file tree. Each VeltCardFile owns its children through unique_ptr and points
 * back at its parent. VeltFileTree owns the master file, follows FID paths in both directions, and
 * measures file content against a fixed byte budget.
 */
#include "cards/velt_card_files.h"

#include <algorithm>

namespace simcards {

using libapdu::bytes;
using libapdu::path;
using libapdu::u16;
using libapdu::u8;

namespace {

const u16 MF = 0x3F00;
const std::size_t DIRECTORY_ACCESSES = 8;

// Sums data lengths over the object and all its descendants; directories are created with empty
// data, so only file content counts.
std::size_t contentOf(const VeltCardFile& object) {
    std::size_t total = object.data.size();
    for (const auto& c : object.children) total += contentOf(*c);
    return total;
}

}  // namespace

// A directory's write access is its first byte and a file's is its second; a missing byte reads as
// 00.
u8 VeltCardFile::writeAccess() const {
    if (directory) return access.empty() ? 0x00 : access[0];
    return access.size() < 2 ? 0x00 : access[1];
}

// Returns the first child with this FID, so any later duplicate is never found.
VeltCardFile* VeltCardFile::child(u16 id) const {
    for (const auto& c : children)
        if (c->fid == id) return c.get();
    return nullptr;
}

// Walks the parent chain, starting with the object itself.
bool VeltCardFile::within(const VeltCardFile* dir) const {
    for (const VeltCardFile* at = this; at != nullptr; at = at->parent)
        if (at == dir) return true;
    return false;
}

VeltFileTree::VeltFileTree(std::size_t capacity)
    : m_root(std::make_unique<VeltCardFile>()), m_capacity(capacity) {
    m_root->fid = MF;
    m_root->directory = true;
    m_root->access.assign(DIRECTORY_ACCESSES, 0x00);
}

// An empty path gives the master file; a path that passes through a file gives null.
VeltCardFile* VeltFileTree::find(const path& fromRoot) {
    VeltCardFile* at = m_root.get();
    for (u16 fid : fromRoot) {
        if (!at->directory) return nullptr;
        at = at->child(fid);
        if (at == nullptr) return nullptr;
    }
    return at;
}

path VeltFileTree::pathOf(const VeltCardFile* object) const {
    path out;
    // Stops at the master file or at an object with no parent; the master file itself gives an
    // empty path.
    for (const VeltCardFile* at = object; at != nullptr && at != m_root.get(); at = at->parent)
        out.insert(out.begin(), at->fid);
    return out;
}

VeltCardFile& VeltFileTree::add(VeltCardFile& dir, u16 fid, bool directory, std::size_t size,
                                const bytes& access) {
    auto made = std::make_unique<VeltCardFile>();
    made->fid = fid;
    made->directory = directory;
    // Directories get no data whatever size is passed.
    made->data.assign(directory ? 0 : size, 0x00);
    made->access = access;
    made->parent = &dir;
    dir.children.push_back(std::move(made));
    return *dir.children.back();
}

// Erasing destroys the object and its whole subtree, so any references to them dangle. The master
// file has no parent and is left as it is.
void VeltFileTree::erase(VeltCardFile& object) {
    VeltCardFile* parent = object.parent;
    if (parent == nullptr) return;
    auto& siblings = parent->children;
    siblings.erase(std::remove_if(siblings.begin(), siblings.end(),
                                  [&](const std::unique_ptr<VeltCardFile>& c) {
                                      return c.get() == &object;
                                  }),
                   siblings.end());
}

std::size_t VeltFileTree::free() const {
    // The min keeps the result at 0 when content exceeds the capacity, instead of wrapping.
    return m_capacity - std::min(m_capacity, contentOf(*m_root));
}

}  // namespace simcards
