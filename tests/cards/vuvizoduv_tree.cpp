/*
 * Holds a card's file tree as a chain of ownership from the master file down: each object owns its
 * children through unique_ptr and points back at its parent with a raw pointer. Lookups either
 * walk a path from 3F00 one FID at a time or search the whole tree depth first for a DF name. The
 * selection is two raw pointers into the tree: the current DF and, optionally, a current file.
 * `remove` resets both pointers. Memory use is not stored: it is summed again over the whole tree
 * on every call.
 */
#include "cards/vuvizoduv_tree.h"

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace simcards {

using libapdu::bytes;
using libapdu::path;
using libapdu::u16;

namespace {

// `find` refuses any path whose first element is not this FID, so every lookup starts at the root.
constexpr u16 MASTER_FILE = 0x3F00;

// Memory taken by an object and everything below it.
std::size_t footprint(const VuvizoduvObject& o) {
    // Each object counts its overhead plus its content, and its children add theirs. For example,
    // an MF holding one 10-byte EF uses 16 + (16 + 10) = 42.
    std::size_t n = VuvizoduvTree::OBJECT_OVERHEAD + o.content.size();
    for (const auto& c : o.children) n += footprint(*c);
    return n;
}

}  // namespace

// Climbs the parent pointers and inserts each FID at the front, so the result runs from the root
// down. The loop ends at the MF, whose parent is null. For example, EF 2F00 in DF 5000 gives
// {3F00, 5000, 2F00}.
path VuvizoduvObject::pathFromMf() const {
    path p;
    for (const VuvizoduvObject* o = this; o; o = o->parent) p.insert(p.begin(), o->fid);
    return p;
}

// The MF keeps the default kind DF and becomes the current DF, with no current file.
VuvizoduvTree::VuvizoduvTree() : m_mf(new VuvizoduvObject) {
    m_mf->fid = MASTER_FILE;
    m_currentDf = m_mf.get();
}

// Index 0 was checked against 3F00, so descent begins at index 1, and {3F00} alone yields the MF.
// A missing step makes `o` null, which ends the loop and is returned.
VuvizoduvObject* VuvizoduvTree::find(const path& fromMf) const {
    if (fromMf.empty() || fromMf.front() != MASTER_FILE) return nullptr;
    VuvizoduvObject* o = m_mf.get();
    for (std::size_t i = 1; i < fromMf.size() && o; ++i) o = childOf(*o, fromMf[i]);
    return o;
}

VuvizoduvObject* VuvizoduvTree::findDfName(const bytes& name) const {
    // The lambda is held in a std::function so it can call itself. Each DF is tested before its
    // children, and children are tested in the order they were added. Because unnamed DFs are
    // skipped, an empty `name` never matches anything.
    std::function<VuvizoduvObject*(VuvizoduvObject&)> search = [&](VuvizoduvObject& o) {
        if (o.isDf() && !o.name.empty() && o.name == name) return &o;
        for (const auto& c : o.children)
            if (VuvizoduvObject* hit = search(*c)) return hit;
        // Gives both return statements of the lambda the same pointer type.
        return static_cast<VuvizoduvObject*>(nullptr);
    };
    return search(*m_mf);
}

// A linear scan that returns the first child with this FID.
VuvizoduvObject* VuvizoduvTree::childOf(const VuvizoduvObject& dir, u16 fid) {
    for (const auto& c : dir.children)
        if (c->fid == fid) return c.get();
    return nullptr;
}

// Selecting a file makes its parent the current DF. Selecting a DF drops any current file, so
// `current()` then falls back to the DF.
void VuvizoduvTree::select(VuvizoduvObject& object) {
    if (object.isDf()) {
        m_currentDf = &object;
        m_currentFile = nullptr;
    } else {
        m_currentDf = object.parent;
        m_currentFile = &object;
    }
}

// The parent pointer is set before the move, because `object` is empty afterwards. The returned
// reference stays valid when `children` reallocates, since only the owning pointers move, not the
// objects they point to.
VuvizoduvObject& VuvizoduvTree::add(VuvizoduvObject& dir, std::unique_ptr<VuvizoduvObject> object) {
    object->parent = &dir;
    dir.children.push_back(std::move(object));
    return *dir.children.back();
}

// The MF is refused first, because it has no parent to dereference below.
void VuvizoduvTree::remove(VuvizoduvObject& object) {
    if (&object == m_mf.get()) throw std::invalid_argument("card: the MF stays");
    VuvizoduvObject& parent = *object.parent;
    auto& siblings = parent.children;
    // Erasing the owning pointer destroys the object and its whole subtree. `parent` was taken
    // beforehand, because `object` is gone after this line.
    siblings.erase(std::find_if(siblings.begin(), siblings.end(),
                                [&](const auto& c) { return c.get() == &object; }));
    // The selection moves to the parent in every case, not only when the removed subtree held it.
    // This way no selection pointer can point into freed objects.
    m_currentDf = &parent;
    m_currentFile = nullptr;
}

// Recomputed by walking the tree on every call.
std::size_t VuvizoduvTree::memoryUsed() const { return footprint(*m_mf); }

std::size_t VuvizoduvTree::memoryFree() const {
    const std::size_t used = memoryUsed();
    // The setup calls charge nothing against the limit, so usage can exceed the total. The clamp
    // then keeps the unsigned subtraction from wrapping around.
    return used >= m_total ? 0 : m_total - used;
}

// The parent path is `p` without its last element. For example, {3F00, 5000, 2F00} needs 3F00/5000
// to exist and be a DF, and to have no child 2F00 yet. Paths of one element, or none, name no
// parent.
VuvizoduvObject& VuvizoduvTree::makeAt(const path& p, libapdu::u8 kind, bytes attributes,
                                       bytes content, bytes name) {
    if (p.size() < 2) throw std::invalid_argument("card: no parent for the MF");
    VuvizoduvObject* parent = find(path(p.begin(), p.end() - 1));
    if (!parent || !parent->isDf() || childOf(*parent, p.back()))
        throw std::invalid_argument("card: no place for a preset object");
    auto object = std::make_unique<VuvizoduvObject>();
    object->fid = p.back();
    object->kind = kind;
    object->attributes = std::move(attributes);
    object->content = std::move(content);
    object->name = std::move(name);
    return add(*parent, std::move(object));
}

// A DF gets no content.
VuvizoduvObject& VuvizoduvTree::makeDf(const path& p, bytes attributes, bytes name) {
    return makeAt(p, VuvizoduvObject::DF, std::move(attributes), {}, std::move(name));
}

// An EF gets no name.
VuvizoduvObject& VuvizoduvTree::makeEf(const path& p, bytes content, bytes attributes) {
    return makeAt(p, VuvizoduvObject::EF, std::move(attributes), std::move(content), {});
}

}  // namespace simcards
