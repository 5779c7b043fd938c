/*
 * Models a card's directory tree, owned top-down through each parent's children, with a current
 * object that select and erase move. Memory is not tracked as it changes: used() walks the whole
 * tree, charging each object, the master file included, a fixed cost plus its content. As a
 * result, free() follows every add, every erase and any lowered total, and add itself checks
 * nothing.
 */
#include "cards/karo_card_files.h"

#include <algorithm>
#include <stdexcept>

namespace simcards {

using libapdu::u16;

namespace {

constexpr u16 MASTER_FILE = 0x3F00;

std::size_t footprint(const KaroCardFile& f) {
    std::size_t n = KaroFileTree::OBJECT_COST + f.data.size();
    for (const auto& c : f.children) n += footprint(*c);
    return n;
}

}  // namespace

KaroCardFile* KaroCardFile::child(u16 id) const {
    for (const auto& c : children)
        if (c->fid == id) return c.get();
    return nullptr;
}

std::vector<u16> KaroCardFile::fids(bool directories) const {
    std::vector<u16> out;
    for (const auto& c : children)
        if (c->directory == directories) out.push_back(c->fid);
    return out;
}

KaroFileTree::KaroFileTree(std::size_t total) : m_root(new KaroCardFile), m_total(total) {
    m_root->fid = MASTER_FILE;
    m_root->directory = true;
    m_current = m_root.get();
}

KaroCardFile* KaroFileTree::find(const libapdu::path& fromMf) const {
    // The path must start with 3F00; the path 3F00 alone gives the master file, and the walk stops
    // with null at the first missing level.
    if (fromMf.empty() || fromMf.front() != MASTER_FILE) return nullptr;
    KaroCardFile* f = m_root.get();
    for (std::size_t i = 1; i < fromMf.size() && f; ++i) f = f->child(fromMf[i]);
    return f;
}

KaroCardFile& KaroFileTree::currentDirectory() const {
    // The master file is a directory, so only files reach the parent branch, and files made by add
    // always have their parent set.
    return m_current->directory ? *m_current : *m_current->parent;
}

KaroCardFile& KaroFileTree::add(KaroCardFile& dir, u16 fid, bool directory, bool readProtected,
                                std::size_t size) {
    auto made = std::make_unique<KaroCardFile>();
    made->fid = fid;
    made->directory = directory;
    made->readProtected = readProtected;
    made->data.assign(size, 0x00);
    made->parent = &dir;
    dir.children.push_back(std::move(made));
    return *dir.children.back();
}

void KaroFileTree::erase(KaroCardFile& object) {
    if (&object == m_root.get()) throw std::invalid_argument("Karo card: the master file stays");
    KaroCardFile& dir = *object.parent;
    m_current = &dir;
    auto& siblings = dir.children;
    siblings.erase(std::find_if(siblings.begin(), siblings.end(),
                                [&](const auto& c) { return c.get() == &object; }));
}

// A fresh tree already uses 16 bytes, for the master file.
std::size_t KaroFileTree::used() const { return footprint(*m_root); }

}  // namespace simcards
