/*
 * Builds and walks the card's file tree. Each JavaCardFile owns its children through unique
 * pointers and keeps a raw pointer back to its parent, which erase uses to unlink it. find follows
 * a FID path down from the master file, add appends without any checks, and used sums the content
 * bytes of the whole tree so that the header's free() can subtract them from the budget.
 */
#include "cards/applet_java_files.h"

#include <algorithm>

namespace simcards {

using libapdu::bytes;
using libapdu::u16;

namespace {

// Only files carry data, since directories are created empty, so this counts file content alone; a
// key object's RSA key adds nothing.
std::size_t contentBelow(const JavaCardFile& object) {
    std::size_t total = object.data.size();
    for (const auto& child : object.children) total += contentBelow(*child);
    return total;
}

}  // namespace

// Children are searched in insertion order, so the first child with that FID wins.
JavaCardFile* JavaCardFile::child(u16 name) const {
    for (const auto& c : children)
        if (c->fid == name) return c.get();
    return nullptr;
}

JavaFileTree::JavaFileTree(std::size_t capacity)
    : m_root(std::make_unique<JavaCardFile>()), m_capacity(capacity) {
    m_root->fid = 0x3F00;
    m_root->directory = true;
}

JavaCardFile* JavaFileTree::find(const libapdu::path& fromRoot) {
    JavaCardFile* at = m_root.get();
    for (u16 fid : fromRoot) {
        // A path that tries to pass through a file rather than a directory yields null.
        if (!at->directory) return nullptr;
        at = at->child(fid);
        if (!at) return nullptr;
    }
    return at;
}

JavaCardFile& JavaFileTree::add(JavaCardFile& dir, u16 fid, bool directory, std::size_t size,
                                const bytes& access) {
    auto made = std::make_unique<JavaCardFile>();
    made->fid = fid;
    made->directory = directory;
    // A directory never gets content, whatever size is asked; a file starts as size zero bytes.
    made->data.assign(directory ? 0 : size, 0x00);
    made->access = access;
    made->parent = &dir;
    dir.children.push_back(std::move(made));
    return *dir.children.back();
}

void JavaFileTree::erase(JavaCardFile& object) {
    JavaCardFile* parent = object.parent;
    // The master file has no parent, so erasing it does nothing.
    if (!parent) return;
    auto& siblings = parent->children;
    // Dropping the unique pointer destroys the object and its whole subtree, so the reference
    // passed in must not be used afterwards.
    siblings.erase(std::remove_if(siblings.begin(), siblings.end(),
                                  [&](const std::unique_ptr<JavaCardFile>& c) {
                                      return c.get() == &object;
                                  }),
                   siblings.end());
}

std::size_t JavaFileTree::used() const { return contentBelow(*m_root); }

}  // namespace simcards
